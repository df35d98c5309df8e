/* The interface header is plain C: compiling it as C11 keeps it so, and its static asserts of
   every record size and offset hold for C callers too. */
#include "platform/ocrengine/TOCRDll.h"
