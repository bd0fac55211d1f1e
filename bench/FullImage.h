// A 1.44 MB disk with every cluster in use: folders of long-named files, for measuring.
#pragma once

#include "fixtures/Fat12Builder.h"

namespace dravik::bench {

fixtures::TFat12Builder FullDisk();

}  // namespace dravik::bench
