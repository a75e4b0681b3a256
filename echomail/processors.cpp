// The mail processor's commands, run through the command processor.
#include "echomail/processors.h"

#include "platform/console.h"
#include "platform/process.h"

namespace echo {

void RunProcessorCommand(std::string_view command) {
  host::console::Flush();   // what we wrote comes before what the command writes
  (void)host::RunCommandProcessor(command);
}

}  // namespace echo
