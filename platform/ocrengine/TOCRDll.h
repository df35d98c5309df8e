/* TOCRDll.h: the recognition engine's plain-C interface (libtocr.so).
 *
 * A caller initialises a job number, submits a picture with its processing options, polls the
 * job's status and fetches the recognised characters as one byte block: a results header followed
 * by one item per character, space and line end. Every record is packed and little-endian,
 * booleans are 16 bit with true = -1, characters are in the Windows-1252 code page.
 *
 * Every function returns TOCR_OK (0) on success, else one of the TOCRERR_* codes below. In error
 * mode TOCRERRORMODE_MSGBOX the library also tells the user in German what went wrong.
 *
 * The recognition itself runs in a worker process that the library starts and keeps alive between
 * jobs (and across TOCRShutdown/TOCRInitialise), so only the first job of a program run pays for
 * loading the language model. A crash, hang or overlong job of the worker ends that job with status
 * TOCRJOBSTATUS_ERROR; the next job gets a fresh worker. The worker ends with the calling program.
 *
 * Calls are expected from one thread (the user-interface thread); they are serialised internally.
 * Job type TOCRJOBTYPE_DIBCLIPBOARD reads the clipboard through Qt and therefore needs a running
 * QGuiApplication in the calling process; the file job types need nothing of the sort.
 */
#ifndef FOLIANTA_TOCRDLL_H
#define FOLIANTA_TOCRDLL_H

#include <stddef.h>
#include <stdint.h>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the records of TOCRDll.h are little-endian; this platform is not"
#endif

#ifdef __cplusplus
#define TOCR_STATIC_ASSERT(cond, what) static_assert(cond, what)
extern "C" {
#else
#define TOCR_STATIC_ASSERT(cond, what) _Static_assert(cond, what)
#endif

#define TOCR_API __attribute__((visibility("default")))

/* ---- Constants ---------------------------------------------------------------------------- */

/* Status codes returned by every function. */
#define TOCR_OK                  0
#define TOCRERR_ILLEGALJOBNO     1  /* job number never initialised, or already shut down */
#define TOCRERR_NOFREEJOBSLOTS   2  /* TOCR_MAX_JOBS job numbers are in use */
#define TOCRERR_BUSY             3  /* a job is running (TOCRDoJob, TOCRGetJobResults) */
#define TOCRERR_NULLPOINTER      4  /* a required pointer argument is NULL */
#define TOCRERR_BADSTRUCTID      5  /* a structure id is not 0 */
#define TOCRERR_BADJOBTYPE       6
#define TOCRERR_BADOPTIONS       7  /* an Orientation value other than the TOCRORIENT_* ones */
#define TOCRERR_BADERRORMODE     8
#define TOCRERR_OPENINPUT        9  /* the input file cannot be opened: it is missing or unreadable,
                                       or it is no regular file (a folder, a pipe, a device), which
                                       is refused at once, never waited on */
#define TOCRERR_BADINPUTFILE     10 /* the input file is not a readable TIFF / bitmap */
#define TOCRERR_BADPAGENO        11 /* the page number lies beyond the file */
#define TOCRERR_NOCLIPBOARD      12 /* no QGuiApplication: the clipboard cannot be read */
#define TOCRERR_CLIPBOARDEMPTY   13 /* the clipboard holds no picture */
#define TOCRERR_IMAGETOOSMALL    14 /* a side is below TOCR_MIN_SIDE pixels */
#define TOCRERR_IMAGETOOLARGE    15 /* a side above TOCR_MAX_SIDE or more than TOCR_MAX_PIXELS */
#define TOCRERR_NOWORKER         16 /* the worker program cannot be found or started */
#define TOCRERR_NOJOB            17 /* no job was submitted on this job number */
#define TOCRERR_BADRESULTSSIZE   18 /* the buffer size given is not the size of the results */
#define TOCRERR_OUTOFMEMORY      19
/* Why a job ended with TOCRJOBSTATUS_ERROR; TOCRGetJobResults returns it for such a job. */
#define TOCRERR_ENGINECRASHED    20 /* the worker died during the job */
#define TOCRERR_TIMEOUT          21 /* the job ran past the time limit; the worker was ended */
#define TOCRERR_ENGINEFAILED     22 /* the engine refused the job (e.g. missing language data) */
#define TOCRERR_BADTIMELIMIT     23
#define TOCRERR_BADLANGUAGE      24 /* a recognition language named is not installed */

/* TOCRJOBINFO.JobType */
#define TOCRJOBTYPE_TIFFFILE     0  /* InputFile names a TIFF; PageNo is the 0-based page */
#define TOCRJOBTYPE_DIBFILE      1  /* InputFile names a Windows bitmap */
#define TOCRJOBTYPE_DIBCLIPBOARD 2  /* the picture on the clipboard */

/* TOCRGetJobStatus */
#define TOCRJOBSTATUS_BUSY       0
#define TOCRJOBSTATUS_DONE       1
#define TOCRJOBSTATUS_ERROR      (-1)

/* TOCRSetErrorMode */
#define TOCRERRORMODE_NONE       0  /* silent: status codes only */
#define TOCRERRORMODE_MSGBOX     1  /* the library also shows a German message */

/* JobNo argument of TOCRSetErrorMode and TOCRShutdown: every job. */
#define TOCRJOBNO_ALL            (-1)

/* 16-bit booleans of the records. */
#define TOCRTRUE                 (-1)
#define TOCRFALSE                0

/* TOCRPROCESSOPTIONS.Orientation; rotations are clockwise, as the page is turned on screen. */
#define TOCRORIENT_AUTO          0
#define TOCRORIENT_90            1
#define TOCRORIENT_180           2
#define TOCRORIENT_270           3
#define TOCRORIENT_OFF           255

/* Character codes of TOCRRESULTSITEM.Code with a structural meaning. */
#define TOCRCHAR_LINEEND         13
#define TOCRCHAR_SPACE           32

/* Limits. Pictures outside them are refused before any memory is spent on them. The side limit
   follows from the 16-bit boxes of the results; the pixel limit keeps one job's memory bounded
   (an A4 page at 600 dpi is 35 million pixels). */
#define TOCR_MAX_JOBS            16
#define TOCR_MIN_SIDE            8
#define TOCR_MAX_SIDE            32767
#define TOCR_MAX_PIXELS          40000000
/* Default time limit of one job, seconds (TOCRSetTimeLimit). */
#define TOCR_DEFAULT_TIME_LIMIT  120

/* ---- Records ------------------------------------------------------------------------------ */

#pragma pack(push, 1)

/* What to do with the picture before and after recognition. All zero is the factory default:
   every clean-up step on, automatic orientation, every character allowed. */
typedef struct TOCRProcessOptions {
    int32_t StructId;            /* 0 */
    int16_t InvertWholePage;     /* invert the whole picture first */
    int16_t DeskewOff;           /* do not straighten a skewed picture */
    uint8_t Orientation;         /* TOCRORIENT_* */
    uint8_t Reserved;            /* pad byte, ignored */
    int16_t NoiseRemoveOff;      /* keep specks */
    int16_t LineRemoveOff;       /* keep ruled lines and underlines */
    int16_t DeshadeOff;          /* keep shaded or uneven background */
    int16_t InvertOff;           /* do not try inverted (light on dark) text lines */
    int16_t SectioningOn;        /* find columns and blocks instead of one block of text */
    int16_t MergeBreakOff;       /* no effect on this engine (see the README) */
    int16_t LineRejectOff;       /* keep lines of rubbish */
    int16_t CharacterRejectOff;  /* keep poorly recognised characters */
    int16_t LexOff;              /* recognise without dictionaries */
    int16_t DisableCharacter[256]; /* TOCRTRUE: never output this Windows-1252 code */
} TOCRPROCESSOPTIONS;

typedef struct TOCRJobInfo {
    int32_t StructId;            /* 0 */
    int32_t JobType;             /* TOCRJOBTYPE_* */
    const char* InputFile;       /* file jobs: path in the local 8-bit encoding; else ignored */
    int32_t PageNo;              /* TOCRJOBTYPE_TIFFFILE: 0-based page; else ignored */
    TOCRPROCESSOPTIONS ProcessOptions;
} TOCRJOBINFO;

/* The first bytes of the results. */
typedef struct TOCRResultsHeader {
    int32_t StructId;            /* 0 */
    int32_t XPixelsPerInch;      /* resolution the picture was recognised at: its own when it */
    int32_t YPixelsPerInch;      /*   carries a plausible one (50..2400 dpi), else 300 */
    int32_t NumItems;            /* number of TOCRRESULTSITEM records that follow */
    float MeanConfidence;        /* mean Confidence of the character items (not spaces and line
                                    ends), 0 when there are none */
} TOCRRESULTSHEADER;

/* One character, space or line end, in reading order. Boxes are in pixels of the picture as it
   was recognised: after an Orientation rotation (and after automatic orientation), so that
   reading order runs top to bottom; without rotation they are pixels of the input picture. */
typedef struct TOCRResultsItem {
    int16_t StructId;            /* 0 */
    int16_t Code;                /* Windows-1252 code 1..255; TOCRCHAR_SPACE between words,
                                    TOCRCHAR_LINEEND after the last item of each text line */
    float Confidence;            /* 0..1; characters mapped to "?" carry 0.01 */
    int16_t Left;                /* spaces span the gap between their words; a line end is the */
    int16_t Top;                 /*   zero-width box at the right edge of its line, as tall */
    int16_t Width;               /*   as the line */
    int16_t Height;
} TOCRRESULTSITEM;

#pragma pack(pop)

TOCR_STATIC_ASSERT(sizeof(TOCRPROCESSOPTIONS) == 540, "TOCRPROCESSOPTIONS is 540 bytes");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, StructId) == 0, "StructId at 0");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, InvertWholePage) == 4, "InvertWholePage at 4");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, DeskewOff) == 6, "DeskewOff at 6");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, Orientation) == 8, "Orientation at 8");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, Reserved) == 9, "pad byte at 9");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, NoiseRemoveOff) == 10, "NoiseRemoveOff at 10");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, LineRemoveOff) == 12, "LineRemoveOff at 12");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, DeshadeOff) == 14, "DeshadeOff at 14");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, InvertOff) == 16, "InvertOff at 16");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, SectioningOn) == 18, "SectioningOn at 18");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, MergeBreakOff) == 20, "MergeBreakOff at 20");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, LineRejectOff) == 22, "LineRejectOff at 22");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, CharacterRejectOff) == 24, "CharacterRejectOff at 24");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, LexOff) == 26, "LexOff at 26");
TOCR_STATIC_ASSERT(offsetof(TOCRPROCESSOPTIONS, DisableCharacter) == 28, "DisableCharacter at 28");

TOCR_STATIC_ASSERT(sizeof(char*) == 8, "this layout of TOCRJOBINFO is the one for 64-bit pointers");
TOCR_STATIC_ASSERT(sizeof(TOCRJOBINFO) == 560, "TOCRJOBINFO is 560 bytes with a 64-bit pointer");
TOCR_STATIC_ASSERT(offsetof(TOCRJOBINFO, StructId) == 0, "StructId at 0");
TOCR_STATIC_ASSERT(offsetof(TOCRJOBINFO, JobType) == 4, "JobType at 4");
TOCR_STATIC_ASSERT(offsetof(TOCRJOBINFO, InputFile) == 8, "InputFile at 8");
TOCR_STATIC_ASSERT(offsetof(TOCRJOBINFO, PageNo) == 16, "PageNo at 16");
TOCR_STATIC_ASSERT(offsetof(TOCRJOBINFO, ProcessOptions) == 20, "ProcessOptions at 20");

TOCR_STATIC_ASSERT(sizeof(TOCRRESULTSHEADER) == 20, "TOCRRESULTSHEADER is 20 bytes");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSHEADER, StructId) == 0, "StructId at 0");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSHEADER, XPixelsPerInch) == 4, "XPixelsPerInch at 4");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSHEADER, YPixelsPerInch) == 8, "YPixelsPerInch at 8");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSHEADER, NumItems) == 12, "NumItems at 12");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSHEADER, MeanConfidence) == 16, "MeanConfidence at 16");

TOCR_STATIC_ASSERT(sizeof(TOCRRESULTSITEM) == 16, "TOCRRESULTSITEM is 16 bytes");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSITEM, StructId) == 0, "StructId at 0");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSITEM, Code) == 2, "Code at 2");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSITEM, Confidence) == 4, "Confidence at 4");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSITEM, Left) == 8, "Left at 8");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSITEM, Top) == 10, "Top at 10");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSITEM, Width) == 12, "Width at 12");
TOCR_STATIC_ASSERT(offsetof(TOCRRESULTSITEM, Height) == 14, "Height at 14");
TOCR_STATIC_ASSERT(sizeof(float) == 4, "confidences are 32-bit floats");

/* ---- Functions ---------------------------------------------------------------------------- */

/* Error mode of one job, or with TOCRJOBNO_ALL of every job now and later. Starts as
   TOCRERRORMODE_NONE. Errors that belong to no job (a bad job number, TOCRInitialise) follow
   the mode last set for TOCRJOBNO_ALL. */
TOCR_API int32_t TOCRSetErrorMode(int32_t JobNo, int32_t ErrorMode);

/* Hands out a job number (1..TOCR_MAX_JOBS) and starts the worker if none is running. */
TOCR_API int32_t TOCRInitialise(int32_t* JobNo);

/* Reads and checks the picture in the calling process, then hands it to the worker and returns
   at once; the job runs while the caller polls TOCRGetJobStatus. One job runs at a time: a second
   TOCRDoJob, on any job number, gets TOCRERR_BUSY until the first has ended. The record is
   not changed. A file job reads only a regular file (links followed): anything else gets
   TOCRERR_OPENINPUT without the call waiting on it. */
TOCR_API int32_t TOCRDoJob(int32_t JobNo, TOCRJOBINFO* JobInfo);

/* *JobStatus: TOCRJOBSTATUS_BUSY, _DONE or _ERROR. Polling is what advances the job: it collects
   the worker's answer and enforces the time limit. */
TOCR_API int32_t TOCRGetJobStatus(int32_t JobNo, int32_t* JobStatus);

/* Results NULL: *ResultsInf receives the byte size of the results (header plus items). Else
   *ResultsInf must be exactly that size and Results receives the bytes. The results stay
   available until the next TOCRDoJob or TOCRShutdown of this job number. A failed job
   answers with the reason (TOCRERR_ENGINECRASHED, TOCRERR_TIMEOUT, TOCRERR_ENGINEFAILED). */
TOCR_API int32_t TOCRGetJobResults(int32_t JobNo, int32_t* ResultsInf, void* Results);

/* Frees the job number (TOCRJOBNO_ALL: every one). A job still running is abandoned and its
   worker ended. An idle worker stays alive for the next job. */
TOCR_API int32_t TOCRShutdown(int32_t JobNo);

/* ---- Extensions --------------------------------------------------------------------------- */

/* Receives the German message of an error in error mode TOCRERRORMODE_MSGBOX (UTF-8). Without
   a handler the library shows a message box when a QApplication runs, else writes to stderr.
   A program that routes its dialogs through one place sets this once. NULL removes it. */
typedef void (*TOCRMESSAGEHANDLER)(const char* Message, void* Context);
TOCR_API int32_t TOCRSetMessageHandler(TOCRMESSAGEHANDLER Handler, void* Context);

/* Time limit of each job from now on, 1..3600 seconds (TOCR_DEFAULT_TIME_LIMIT at start). A job
   still running past it is ended with status TOCRJOBSTATUS_ERROR and reason TOCRERR_TIMEOUT. */
TOCR_API int32_t TOCRSetTimeLimit(int32_t Seconds);

/* Recognition languages of every job from now on, on every job number: Tesseract's names of
   the installed languages joined by "+", the first the main one, e.g. "deu" (the default),
   "deu+frk" (German in Antiqua and Fraktur), "lat+deu". NULL or "" restores the default. A
   language that is not installed is refused with TOCRERR_BADLANGUAGE and the choice stays as it
   was; TOCRERR_NOWORKER when the worker program that finds the installed languages cannot be
   run. A job already running keeps the languages it was started with. */
TOCR_API int32_t TOCRSetLanguages(const char* Languages);

/* *Handle: a descriptor that becomes readable when the worker has something for the running job
   of JobNo (its answer, or its end), so that a caller may wait on it between polls instead of
   sleeping through the whole interval; -1 when that job does not run. Only watch it (poll,
   select, an event loop); reading it is TOCRGetJobStatus's business. It stays open until the job
   has ended. */
TOCR_API int32_t TOCRGetJobEventHandle(int32_t JobNo, int32_t* Handle);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* FOLIANTA_TOCRDLL_H */
