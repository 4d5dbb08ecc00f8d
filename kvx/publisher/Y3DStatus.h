#ifndef KVX_PUBLISHER_Y3DSTATUS_H
#define KVX_PUBLISHER_Y3DSTATUS_H

// What every 3D stream operation answers. Any other value comes from the
// toolkit's Error.
enum TK_Status {
    TK_Complete = 0,
    // zlib failed, or the bytes cannot be what they claim to be.
    TK_Error = 1,
    // More input or more output room is needed; call again with the same request.
    TK_Pending = 4,
};

#endif
