/*
 * Gives marked classes default symbol visibility while PLATFORM_XML_BUILD is defined.
 */
#pragma once

#if defined(PLATFORM_XML_BUILD)
#define XML_EXPORT __attribute__((visibility("default")))
#else
#define XML_EXPORT
#endif
