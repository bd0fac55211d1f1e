// What Linux keeps of a FAT entry's attributes and creation time: read-only clears the write
// permission bits; the attribute byte and the creation stamp go into extended attributes.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace dravik {

// Extended attributes written on extracted files and folders.
constexpr const char* AttrByteXattr = "user.dravik.attr";    // "0x21"
constexpr const char* CreatedXattr = "user.dravik.created";  // "2005-07-12T09:05:00.50", local time

// Clears the write permission bits of the open file or folder.
void ClearWritePermission(int fd);
// The same when its permissions are known already (mode as fstat gave them).
void ClearWritePermission(int fd, mode_t mode);

// Records the attribute byte; quietly nothing where the file system has no extended attributes.
void StoreAttrByte(int fd, uint8_t attr);

// Records the creation stamp with its 10 ms part; nothing for a stamp that is not a real date.
void StoreCreationStamp(int fd, uint32_t stamp, uint8_t fine);

}  // namespace dravik
