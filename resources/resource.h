#ifndef VANTORLEX_RESOURCES_RESOURCE_H_
#define VANTORLEX_RESOURCES_RESOURCE_H_

// Icon group of the window class and of the executable.
#define IDI_APP_ICON 101

#endif  // VANTORLEX_RESOURCES_RESOURCE_H_
