/* Loaded into the real app with LD_PRELOAD by the benchmark, to see when the
   app first puts a painted frame on the screen, without the app doing
   anything for it. JUCE looks the X11 image calls up with dlsym at start, so
   this hands it wrappers of XPutImage and XShmPutImage that note the time
   (CLOCK_MONOTONIC) and size of the first few images put, one line each
   ("SECONDS WIDTH HEIGHT"), in the file named by VARNELO_BENCH_FRAME_LOG. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef int (*PutImage) (void*, unsigned long, void*, void*, int, int, int, int, unsigned int, unsigned int);
typedef int (*ShmPutImage) (void*, unsigned long, void*, void*, int, int, int, int, unsigned int, unsigned int, int);
typedef void* (*LookUp) (void*, const char*);

static PutImage realPutImage;
static ShmPutImage realShmPutImage;
static int imagesNoted;

static LookUp realLookUp (void)
{
    static LookUp real;

    if (real == NULL)
        real = (LookUp) dlvsym (RTLD_NEXT, "dlsym", "GLIBC_2.34");

    if (real == NULL)
        real = (LookUp) dlvsym (RTLD_NEXT, "dlsym", "GLIBC_2.2.5");

    return real;
}

static void noteImage (unsigned int width, unsigned int height)
{
    struct timespec now;
    const char* path = getenv ("VARNELO_BENCH_FRAME_LOG");
    FILE* log;

    if (imagesNoted >= 20 || path == NULL)
        return;

    clock_gettime (CLOCK_MONOTONIC, &now);
    log = fopen (path, "a");

    if (log == NULL)
        return;

    fprintf (log, "%lld.%09ld %u %u\n", (long long) now.tv_sec, now.tv_nsec, width, height);
    fclose (log);
    ++imagesNoted;
}

static int putImage (void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int destX, int destY, unsigned int width, unsigned int height)
{
    const int result = realPutImage (display, drawable, gc, image, srcX, srcY, destX, destY, width, height);
    noteImage (width, height);
    return result;
}

static int shmPutImage (void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int destX, int destY, unsigned int width, unsigned int height, int sendEvent)
{
    const int result = realShmPutImage (display, drawable, gc, image, srcX, srcY, destX, destY, width, height, sendEvent);
    noteImage (width, height);
    return result;
}

void* dlsym (void* handle, const char* name)
{
    void* found = realLookUp() (handle, name);

    if (found != NULL && strcmp (name, "XPutImage") == 0)
    {
        realPutImage = (PutImage) found;
        return (void*) putImage;
    }

    if (found != NULL && strcmp (name, "XShmPutImage") == 0)
    {
        realShmPutImage = (ShmPutImage) found;
        return (void*) shmPutImage;
    }

    return found;
}
