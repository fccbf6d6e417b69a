/* A byte view passed inside an array (word lists, catalogue codes): the
 * same contract as a pointer and length argument (see zarn/admission.h). */
#ifndef ZARN_BYTE_VIEW_H
#define ZARN_BYTE_VIEW_H

#include <stdint.h>

typedef struct ZarnByteView {
    const char* data;
    uint64_t length;
} ZarnByteView;

#endif
