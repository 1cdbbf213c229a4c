/* The entry points a frame hook module exports, in C so that modules can be written in C.
   A module is a shared object; "Process" is required, "Configure" and "Release" are optional. */
#ifndef VELMORA_FRAME_HOOK_MODULE_H
#define VELMORA_FRAME_HOOK_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A picture as plane pointers and line sizes; pixel formats are the media library's numbers. */
typedef struct THookPicture {
    uint8_t* data[4];
    int linesize[4];
} THookPicture;

/* Argv[0] is the module's file name, Argv[1..Argc-1] its arguments; 0 means success. */
typedef int (*TFrameHookConfigure)(void** context, int argc, char* argv[]);
/* Modifies the picture in place; Pts in microseconds. */
typedef void (*TFrameHookProcess)(void* context, THookPicture* picture, int pixFmt, int width, int height,
                                  int64_t pts);
typedef void (*TFrameHookRelease)(void* context);

#ifdef __cplusplus
}
#endif

#endif
