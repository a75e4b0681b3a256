// PURGE, RESET and the post-processing command that ends ALL.
#pragma once

namespace echo {

// Deletes every stored message file but 1.MSG, rewrites 1.MSG, then resets the marks.
void Purge();
// Sets each directory's high-water mark to its highest stored message number.
void Reset();
// Runs PostProcessingCmd when one is set and processors run.
void RunPostProcessing();

}  // namespace echo
