// Whether a piece of this process's memory is shared with other processes: pixels that a
// display server reads straight from our memory are in such a mapping, a private copy is not.
#pragma once

// True when the address lies in a shared mapping of this process (a System V segment or a
// mapped shared file); false for private memory, an unmapped address, or when the process's
// map cannot be read.
bool IsInSharedMapping(const void* address);
