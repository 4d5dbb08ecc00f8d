#ifndef Y2D_PLAINBLOCKS_H
#define Y2D_PLAINBLOCKS_H

// The memory checkers must see every block come and go: there nothing
// keeps freed blocks for reuse, and the global new and delete serve all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WT_PLAIN_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define WT_PLAIN_BLOCKS 1
#endif
#endif

#endif
