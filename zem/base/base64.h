// Base64 with the standard alphabet, "=" padding and no line breaks.
#pragma once

#include <cstdint>

namespace zem {

class CBase64Converter {
public:
    enum Result : int {
        kDone = 0,
        kNoMemory = 2,
        kBadArgument = 3,  // null pointer or a buffer size other than the computed one
    };

    CBase64Converter() = default;

    // ceil(n/3)*4 + 1: text plus NUL. 0 for a negative or too large n.
    static int GetEncodeBufferSize(int n);
    // Number of bytes Decode produces: 3, 2 or 1 for each complete group of four
    // accepted characters. Never negative; 0 for a null or empty text.
    static int GetDecodedLength(const char* text);
    static void GetEncodedSize(int n, int* size);
    static void GetDecodedSize(const char* text, int* size);

    // Checked forms: *size must be exactly the computed size on entry; on success
    // it holds the text length (encode) or the byte count (decode).
    static int EncodeTo(const uint8_t* data, int n, char* text, int* size);
    static int DecodeTo(const char* text, uint8_t* bytes, int* size);

    // Allocating forms; the caller frees the buffer with delete[].
    static int EncodeAlloc(const uint8_t* data, int n, char** text, int* length);
    static int DecodeAlloc(const char* text, uint8_t** bytes, int* count);
    static int AllocEncodeBuffer(int n, char** buffer);
    static int AllocDecodeBuffer(const char* text, uint8_t** buffer);

    // Writes GetEncodeBufferSize(n) bytes into text (NUL-terminated).
    static void Encode(const uint8_t* data, int n, char* text);
    // Decodes at most capacity bytes; returns the number written. Characters
    // outside the alphabet are skipped; a trailing incomplete group is ignored.
    static int Decode(const char* text, uint8_t* bytes, int capacity);

    // One group of 1 to 3 bytes into 4 characters.
    static void EncodeGroup(const uint8_t* bytes, int n, char* out);
    // One group of 4 characters; returns the byte count (1, 2 or 3).
    static int DecodeGroup(const char* chars, uint8_t* out);
};

// Encoder with CR LF after every 72 characters of output.
class CBase64Coding {
public:
    virtual ~CBase64Coding() = default;
    // Bytes Encode writes for n data bytes, NUL included.
    static int GetBufferSize(int n);
    // Writes GetBufferSize(n) bytes into text; returns 1.
    virtual int Encode(const uint8_t* data, int n, char* text);
};

}  // namespace zem
