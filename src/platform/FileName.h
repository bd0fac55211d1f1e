// The Linux file name of a name read from an image: UTF-8, never holding "/" or NUL, never a dot
// name, and different for every different name, whatever bytes the image holds.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// GBK name -> file name. What cannot stand in a file name, and every byte that does not decode,
// becomes "%XX"; a "%" that would read as the start of such an escape becomes "%25"; the names
// "." and ".." become "%2E" and "%2E%2E". Text without any of these comes out as plain UTF-8.
std::string GbkToFileName(std::string_view gbk);

}  // namespace dravik
