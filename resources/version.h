#ifndef VANTORLEX_RESOURCES_VERSION_H_
#define VANTORLEX_RESOURCES_VERSION_H_

// The product version: the version block and the build (which names the
// distribution archive after it) both read these three lines.
#define VANTORLEX_VERSION_MAJOR 1
#define VANTORLEX_VERSION_MINOR 0
#define VANTORLEX_VERSION_PATCH 0

#define VANTORLEX_STRINGIFY_(x) #x
#define VANTORLEX_STRINGIFY(x) VANTORLEX_STRINGIFY_(x)
#define VANTORLEX_VERSION_TEXT                                              \
  VANTORLEX_STRINGIFY(VANTORLEX_VERSION_MAJOR)                              \
  "." VANTORLEX_STRINGIFY(VANTORLEX_VERSION_MINOR) "." VANTORLEX_STRINGIFY( \
      VANTORLEX_VERSION_PATCH) ".0"

#endif  // VANTORLEX_RESOURCES_VERSION_H_
