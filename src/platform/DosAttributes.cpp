// What Linux keeps of a FAT entry's attributes and creation time: read-only clears the write
// permission bits; the attribute byte and the creation stamp go into extended attributes.
#include "platform/DosAttributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstring>

#include "platform/DosStamp.h"

namespace dravik {

void ClearWritePermission(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0) ClearWritePermission(fd, st.st_mode);
}

void ClearWritePermission(int fd, mode_t mode) { fchmod(fd, mode & 07555); }

void StoreAttrByte(int fd, uint8_t attr) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", attr);
  fsetxattr(fd, AttrByteXattr, text, std::strlen(text), 0);
}

void StoreCreationStamp(int fd, uint32_t stamp, uint8_t fine) {
  const TDateParts p = SplitDosStamp(stamp);
  if (!IsRealDate(p)) return;
  // The fine part counts 10 ms units on top of the even seconds of the stamp (0..199).
  const unsigned centiseconds = p.Second * 100u + fine;
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%02u", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                (centiseconds / 100) % 100, centiseconds % 100);
  fsetxattr(fd, CreatedXattr, text, std::strlen(text), 0);
}

}  // namespace dravik
