// A board's stored message directory: the numbers of its *.MSG files, and the stored message header.
#include "echomail/stored_messages.h"

#include <algorithm>
#include <utility>

#include "echomail/echo_text.h"
#include "platform/directory.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/file.h"

namespace echo {
namespace {

template <std::size_t N>
void PutNulPadded(std::array<char, N>& field, std::string_view text, std::size_t cut) {
  field.fill('\0');
  std::copy_n(text.data(), std::min({text.size(), cut, N}), field.data());
}

// The number of a name "N.MSG" of digits only when N is above the largest a mark holds, else 0.
std::uint32_t NumberBeyondMarks(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 9) return 0;
  std::uint32_t value = 0;
  for (char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value > static_cast<std::uint32_t>(MessageDirectory::MaxNumber) ? value : 0;
}

}  // namespace

std::int16_t StoredMessageNumber(std::string_view fileName) {
  return TextToInt(fileName.substr(0, fileName.find('.')));
}

std::string StoredMessageName(std::int16_t number) { return LongToText(number) + ".MSG"; }

MessageDirectory MessageDirectory::Search(std::string_view directory) {
  MessageDirectory result;
  auto found = host::FindFiles(std::string(directory) + "\\*.MSG", host::attribute::Hidden | host::attribute::System);
  if (!found.ok()) {
    // A folder that is not there holds no stored messages; any other failure of the search is
    // not an empty folder, or a mark would go back and numbers in use would be written anew.
    const host::DosError error = found.error();
    if (error == host::dos::FileNotFound || error == host::dos::PathNotFound || error == host::dos::NoMoreFiles) {
      return result;
    }
    host::Fail(error);
  }
  std::vector<std::pair<std::uint32_t, std::string>> beyond;
  for (const host::DirectoryEntry& entry : found.value()) {
    if (std::uint32_t large = NumberBeyondMarks(entry.name); large != 0) {
      beyond.emplace_back(large, entry.name);
      continue;
    }
    std::int16_t number = StoredMessageNumber(entry.name);
    if (number <= 0) continue;
    bool concealed = (entry.attributes & (host::attribute::Hidden | host::attribute::System)) != 0;
    if (!concealed) result.highest_ = std::max(result.highest_, number);
    if (!host::SameDosName(entry.name, StoredMessageName(number))) continue;
    result.present_[static_cast<std::size_t>(number)] = true;
    result.hidden_[static_cast<std::size_t>(number)] = concealed;
  }
  std::sort(beyond.begin(), beyond.end());
  for (auto& [number, name] : beyond) result.beyond_.push_back(std::move(name));
  return result;
}

bool MessageDirectory::HasFile(std::int16_t number) const {
  return number > 0 && present_[static_cast<std::size_t>(number)];
}

void MessageDirectory::Written(std::int16_t number) {
  if (number <= 0) return;
  auto slot = static_cast<std::size_t>(number);
  if (!present_[slot]) hidden_[slot] = false;   // a new file is a normal one
  present_[slot] = true;
  if (!hidden_[slot]) highest_ = std::max(highest_, number);
}

std::int16_t HighestNumber(std::string_view directory) { return MessageDirectory::Search(directory).Highest(); }

StoredMessageHeader BuildStoredHeader(const StoredMessageFields& fields) {
  StoredMessageHeader header{};
  PutNulPadded(header.fromUserName, fields.fromName, 35);
  PutNulPadded(header.toUserName, fields.toName, 35);
  PutNulPadded(header.subject, fields.subject, 71);
  std::string date = fields.dateText.substr(0, 19);
  date.insert(0, 19 - date.size(), ' ');
  PutNulPadded(header.dateTime, date, 19);
  header.timesRead = 0;
  header.destNode = 0;
  header.origNode = fields.origNode;
  header.cost = 0;
  header.origNet = fields.origNet;
  header.destNet = 0;
  header.replyTo = 0;
  header.Attribute = LocalAttribute;
  header.nextReply = 0;
  return header;
}

}  // namespace echo
