/* The scanner library: scanner handles, scan options and TWAIN page transfer, for the scanning
   control. Every function returns 0 or an error code in the low 16 bits of its 32-bit result.
   Window and memory handles are 32-bit numbers of the process's window services.

   Records that hold pointers keep their documented field order; pointers take 8 bytes and sit
   on 8-byte boundaries, so some offsets differ from the 32-bit layout. The offsets below are
   checked when this header is compiled. */
#ifndef TARNEX_H
#define TARNEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARNEX_API __attribute__((visibility("default")))

typedef uint32_t TarnexWindow;
typedef uint32_t TarnexHandle;

/* Error codes. */
enum {
    TARNEX_NO_MEMORY = 0x2401,
    TARNEX_ALREADY_OPEN = 0x2402,
    TARNEX_SCANNER_ERROR = 0x2403,
    TARNEX_BAD_IMAGE_SIZE = 0x2404,
    TARNEX_TIMEOUT = 0x2409,
    TARNEX_HANDLER_PROGRAM = 0x240D,
    TARNEX_BAD_REGISTRATION = 0x240E,
    TARNEX_NOT_OPEN = 0x240F,
    TARNEX_NOT_SUPPORTED = 0x2410,
    TARNEX_CANCELLED_DIALOG = 0x2411,
    TARNEX_NULL_ARGUMENT = 0x2413,
    TARNEX_NO_PROPERTY = 0x2414,
    TARNEX_NO_SOURCES = 0x2417,
    TARNEX_NO_PAPER = 0x241A,
    TARNEX_NOT_A_WINDOW = 0x241F,
    TARNEX_SOURCE_DIALOG_FAILED = 0x2423,
    TARNEX_SCANNER_OFF = 0x2424,
    TARNEX_COVER_OPEN = 0x2425,
    TARNEX_SCAN_ABORTED = 0x2426,
    TARNEX_PAPER_JAM = 0x2430, /* plus the jam's detail */
    TARNEX_BAD_CALL = 0x2441,
    TARNEX_OLD_HANDLER = 0x2443,
    TARNEX_SEQUENCE_ERROR = 0x2444,
    TARNEX_BAD_FUNCTION = 0x2445,
    TARNEX_BUSY = 0x2446
};

/* The scanner handle's record: a movable block of 176 bytes. */
typedef struct TarnexScanner {
    uint32_t targetWindow;   /*   0: message window (TWAIN) or handler window; 0: not open */
    uint8_t reserved4[6];    /*   4 */
    uint16_t command;        /*  10: handler command of the current request */
    uint32_t flags;          /*  12: request flags and results */
    uint16_t status;         /*  16: handler status */
    uint16_t data[8];        /*  18: pixel type, width, height, bytes per line, x and y resolution,
                                     bits per sample, samples per pixel */
    uint8_t reserved34[22];  /*  34 */
    uint16_t params[5];      /*  56: request parameters and returned items (56, 58, 60, 62, 64) */
    uint8_t reserved66[2];   /*  66 */
    char signature[8];       /*  68: "Scan" then "CB**" */
    uint32_t ownerWindow;    /*  76 */
    uint8_t reserved80[8];   /*  80 */
    uint32_t stateBlock;     /*  88: handle of the TWAIN state block */
    uint32_t twainWindow;    /*  92: window carrying the state block; 0 for a handler */
    uint8_t reserved96[80];  /*  96 */
} TarnexScanner;

/* The TWAIN state block: a movable block of 568 bytes per owner window, property "TWAINScanner".
   No pointers, so the offsets are the documented ones. */
enum {
    TARNEX_STATE_SIZE = 568,
    TARNEX_STATE_OWNER = 0,            /* uint32 */
    TARNEX_STATE_APP_IDENTITY = 4,     /* 156 bytes, TWAIN identity layout */
    TARNEX_STATE_SOURCE_IDENTITY = 160,/* 156 bytes; product name at 282 */
    TARNEX_STATE_SOURCE_NAME = 282,    /* 34 bytes */
    TARNEX_STATE_MESSAGE_WINDOW = 316, /* uint32 */
    TARNEX_STATE_DATA_INFO = 338,      /* 8 x uint16 */
    TARNEX_STATE_EXTRA_BYTE = 406,     /* uint16 */
    TARNEX_STATE_TRANSFER_DONE = 552,  /* uint32 */
    TARNEX_STATE_END_RESULT = 556,     /* uint16: how the transfers ended (TWAIN return code) */
    TARNEX_STATE_END_CONDITION = 558,  /* uint16: and its condition code */
    TARNEX_STATE_ERROR = 564           /* uint32 */
};

/* Data information filled by IMGGetScanDataInfo and IMGGetScanImageInfo. */
typedef struct TarnexDataInfo {
    uint16_t pixelType;
    uint16_t width;
    uint16_t height;
    uint16_t bytesPerLine;
    uint16_t xResolution;
    uint16_t yResolution;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t extra;          /* the source's extra data byte, 0 when it has none */
} TarnexDataInfo;

/* Flags of the acquisition parameters. */
enum {
    TARNEX_XFER_SMALL = 0x2010,  /* either bit: transfer count 2 (4 with TARNEX_XFER_FOUR) */
    TARNEX_XFER_FOUR = 0x80,
    TARNEX_SHOW_STATUS = 0x40,
    TARNEX_SHOW_SOURCE_UI = 0x400000
};

/* The status routine of the caller record: status window, text, flag, two page values.
   Flag 0 and 1 come with the status text before scanning; while pages come in it is called with
   flag 2, the number of the page being read, and 0, and with flag 2 and no text when the
   reading ends. */
typedef void (*TarnexStatusRoutine)(TarnexWindow window, const char* text, int32_t flag, uint16_t page,
                                    uint16_t secondPage);
typedef void (*TarnexStatusCallback)(uint32_t value);

/* Acquisition parameters, the second argument of IMGTwainScanPages (owned by the caller). */
typedef struct TarnexScanParams {
    uint32_t ownerWindow;            /*   0 */
    uint32_t reserved4;              /*   4 */
    uint32_t scanner;                /*   8: scanner handle, for the stored options */
    uint8_t reserved12[28];          /*  12 */
    TarnexStatusCallback callback;   /*  40: called with 0xFFFE when the loop has ended; may be null */
    uint32_t reserved48;             /*  48 */
    uint32_t statusWindow;           /*  52 */
    const char* statusText;          /*  56 */
    uint32_t transferCount;          /*  64: written: 4, 2 or 1024 */
    uint32_t flags;                  /*  68 */
    uint32_t endState;               /*  72: written: 2 when nothing was transferred */
    uint32_t statusMode;             /*  76: 0 sets the status window's text, else the status routine */
    uint32_t loopEntered;            /*  80: written */
    uint32_t reserved84;             /*  84 */
    uint16_t page;                   /*  88: page number shown by the status routine */
    uint8_t reserved90[6];           /*  90 */
} TarnexScanParams;

/* One scanned page as the source hands it over: rows top to bottom, bytesPerLine apart.
   pixelType: 0 black and white (1 bit, a set bit is black, first pixel in the high bit),
   1 grey (8 bits), 2 RGB (24 bits, red first). */
typedef struct TarnexPage {
    int32_t width;
    int32_t height;
    int32_t bytesPerLine;
    uint16_t pixelType;
    uint16_t bitsPerPixel;
    double xResolution;              /* dots per inch */
    double yResolution;
    const uint8_t* bits;
    uint32_t number;                 /* 1-based number of the page within this acquisition */
    uint32_t reserved;
} TarnexPage;

struct TarnexClient;
/* Takes one page; a non-zero result stops the acquisition (the page counts as not taken). */
typedef int32_t (*TarnexPageSink)(struct TarnexClient* client, const TarnexPage* page);

/* The caller record, the third argument of IMGTwainScanPages (owned by the scanning control). */
typedef struct TarnexClient {
    TarnexStatusRoutine statusRoutine; /*  0 */
    uint8_t request[2];                /*  8: two request bytes; either set shows the caller's own page */
    uint16_t page;                     /* 10: the caller's page number */
    uint32_t reserved12;               /* 12 */
    TarnexPageSink pageArrived;        /* 16: receives the pages */
    void* context;                     /* 24: the caller's own */
} TarnexClient;

TARNEX_API int32_t IMGOpenScanner(TarnexWindow owner, char* name, TarnexHandle* scanner, int32_t mode);
TARNEX_API int32_t IMGCloseScanner(TarnexHandle scanner);
TARNEX_API int32_t IMGGetScanOpts(TarnexHandle scanner);
TARNEX_API int32_t IMGSaveScanOpts(TarnexHandle scanner);
TARNEX_API int32_t IMGDefScanOpts(TarnexHandle scanner);
TARNEX_API int32_t IMGScanOpts(uint32_t a, uint32_t b, uint32_t c);
TARNEX_API int32_t IMGScanOpts_Enh(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
/* An automation VARIANT of 16 bytes: type, three reserved words, 8 bytes of value. */
typedef struct TarnexVariant {
    uint16_t type;
    uint16_t reserved[3];
    uint64_t value;
} TarnexVariant;
TARNEX_API TarnexVariant IMGGetScanCapability(void);
TARNEX_API int32_t IMGSetScanCapability(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f);
TARNEX_API int32_t IMGScanProp(TarnexWindow window, TarnexHandle* block, void** address, int32_t* created);
TARNEX_API int32_t IMGResetScanner(TarnexHandle scanner);
TARNEX_API int32_t IMGScannerStatus(TarnexHandle scanner, uint32_t* status, uint16_t* paper, uint32_t* capabilities);
TARNEX_API int32_t IMGGetCapability(TarnexHandle scanner, uint32_t* capabilities);
TARNEX_API int32_t IMGGetScanDataInfo(TarnexHandle scanner, TarnexDataInfo* info, uint16_t handlerValue);
TARNEX_API int32_t IMGSetDataOpts(TarnexHandle scanner, uint16_t dataFormat, uint16_t compression, uint32_t flags,
                                  TarnexWindow window, uint16_t page, uint16_t sizeKind, uint16_t width,
                                  uint16_t height, uint16_t resolution);
TARNEX_API int32_t IMGGetScanImageInfo(TarnexHandle scanner, TarnexDataInfo* info);
TARNEX_API int32_t IMGGetScanInfoItem(TarnexHandle scanner, uint16_t item, uint16_t* a, uint16_t* b, uint16_t* c,
                                      uint16_t* d);
TARNEX_API int32_t IMGGetScanVersion(TarnexHandle scanner, uint16_t* major, uint16_t* minor, uint16_t* c,
                                     uint16_t* d);
TARNEX_API int32_t IMGScannerPaperFeed(TarnexHandle scanner, uint16_t value);
TARNEX_API int32_t IMGScannerPaperEject(TarnexHandle scanner, uint16_t value);
TARNEX_API int32_t IMGScannerBeep(TarnexHandle scanner, uint16_t value);
TARNEX_API int32_t IMGEnaKeypanel(TarnexHandle scanner, uint16_t value);
TARNEX_API int32_t IMGEnaPreFeed(TarnexHandle scanner, uint16_t value);
TARNEX_API int32_t IMGInqPreFeed(TarnexHandle scanner, uint16_t* value);
/* The first argument is the handle of the TWAIN state block (the scanner record's stateBlock). */
TARNEX_API int32_t IMGTwainScanPages(TarnexHandle stateBlock, TarnexScanParams* params, TarnexClient* client);
TARNEX_API int64_t TwainWndProc(TarnexWindow window, uint32_t message, uint64_t wParam, int64_t lParam);

#ifdef __cplusplus
} /* extern "C" */
#define TARNEX_STATIC_ASSERT static_assert
#else
#define TARNEX_STATIC_ASSERT _Static_assert
#endif

TARNEX_STATIC_ASSERT(sizeof(TarnexScanner) == 176, "scanner record");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, command) == 10, "command");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, flags) == 12, "flags");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, status) == 16, "status");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, data) == 18, "data");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, params) == 56, "parameters");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, signature) == 68, "signature");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, ownerWindow) == 76, "owner");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, stateBlock) == 88, "state block");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanner, twainWindow) == 92, "TWAIN window");
TARNEX_STATIC_ASSERT(sizeof(TarnexDataInfo) == 18, "data information");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, scanner) == 8, "scanner");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, callback) == 40, "callback");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, statusWindow) == 52, "status window");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, statusText) == 56, "status text");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, transferCount) == 64, "transfer count");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, flags) == 68, "flags");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, endState) == 72, "end state");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, statusMode) == 76, "status mode");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, loopEntered) == 80, "loop entered");
TARNEX_STATIC_ASSERT(offsetof(TarnexScanParams, page) == 88, "page");
TARNEX_STATIC_ASSERT(sizeof(TarnexScanParams) == 96, "acquisition parameters");
TARNEX_STATIC_ASSERT(offsetof(TarnexClient, request) == 8, "request bytes");
TARNEX_STATIC_ASSERT(offsetof(TarnexClient, page) == 10, "caller page");
TARNEX_STATIC_ASSERT(offsetof(TarnexClient, pageArrived) == 16, "page sink");
TARNEX_STATIC_ASSERT(sizeof(TarnexClient) == 32, "caller record");
TARNEX_STATIC_ASSERT(sizeof(TarnexVariant) == 16, "variant");

#endif
