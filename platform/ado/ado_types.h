// Codes of the ADO object model (the values of the ADO type library) and the
// column description that providers hand to recordsets and schema rowsets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/variant.h"

namespace vexo::ado {

enum DataTypeEnum : int32_t {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adIDispatch = 9,
    adError = 10,
    adBoolean = 11,
    adVariant = 12,
    adIUnknown = 13,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adFileTime = 64,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adUserDefined = 132,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

enum CursorTypeEnum : int32_t {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : int32_t {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

// Options of Recordset::Open and Connection::Execute.
enum CommandTypeEnum : int32_t {
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
    adCmdUnknown = 8,
    adExecuteNoRecords = 0x80,
};

enum ConnectModeEnum : int32_t {
    adModeUnknown = 0,
    adModeRead = 1,
    adModeWrite = 2,
    adModeReadWrite = 3,
    adModeShareDenyRead = 4,
    adModeShareDenyWrite = 8,
    adModeShareExclusive = 12,
    adModeShareDenyNone = 16,
};

enum CursorLocationEnum : int32_t {
    adUseServer = 2,
    adUseClient = 3,
};

enum ObjectStateEnum : int32_t {
    adStateClosed = 0,
    adStateOpen = 1,
};

enum SchemaEnum : int32_t {
    adSchemaColumns = 4,
    adSchemaIndexes = 12,
    adSchemaTables = 20,
    adSchemaPrimaryKeys = 28,
};

enum FieldAttributeEnum : int32_t {
    adFldUnspecified = -1,
    adFldMayDefer = 0x2,
    adFldUpdatable = 0x4,
    adFldUnknownUpdatable = 0x8,
    adFldFixed = 0x10,
    adFldIsNullable = 0x20,
    adFldMayBeNull = 0x40,
    adFldLong = 0x80,
    adFldRowID = 0x100,
    adFldKeyColumn = 0x8000,
};

// HRESULTs that the providers and the object model raise.
namespace hr {
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);                 // E_FAIL: engine errors
constexpr HRESULT kErrorsInCommand = static_cast<HRESULT>(0x80040E14u);      // DB_E_ERRORSINCOMMAND
constexpr HRESULT kNoTable = static_cast<HRESULT>(0x80040E37u);              // DB_E_NOTABLE
constexpr HRESULT kMissingParameter = static_cast<HRESULT>(0x80040E10u);     // DB_E_PARAMNOTOPTIONAL
constexpr HRESULT kReadOnly = static_cast<HRESULT>(0x80040E09u);             // DB_SEC_E_PERMISSIONDENIED
constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80040E53u);         // DB_E_NOTSUPPORTED
constexpr HRESULT kNoTransaction = static_cast<HRESULT>(0x8004D00Eu);        // XACT_E_NOTRANSACTION
constexpr HRESULT kNoCurrentRecord = static_cast<HRESULT>(0x800A0BCDu);      // adErrNoCurrentRecord 3021
constexpr HRESULT kItemNotFound = static_cast<HRESULT>(0x800A0CC1u);         // adErrItemNotFound 3265
constexpr HRESULT kObjectClosed = static_cast<HRESULT>(0x800A0E78u);         // adErrObjectClosed 3704
constexpr HRESULT kObjectOpen = static_cast<HRESULT>(0x800A0E79u);           // adErrObjectOpen 3705
constexpr HRESULT kProviderNotFound = static_cast<HRESULT>(0x800A0E7Au);     // adErrProviderNotFound 3706
constexpr HRESULT kInvalidConnection = static_cast<HRESULT>(0x800A0E7Du);    // adErrInvalidConnection 3709
constexpr HRESULT kFeatureNotAvailable = static_cast<HRESULT>(0x800A0CB3u);  // adErrFeatureNotAvailable 3251
}  // namespace hr

// Raises the ComError that ADO raises: the code and a description.
[[noreturn]] void Raise(HRESULT code, std::string description);

// One column of a result: what Field reports about it.
struct ColumnInfo {
    std::string name;
    DataTypeEnum type = adEmpty;
    int32_t definedSize = 0;  // characters for text, bytes otherwise
    int32_t attributes = 0;   // FieldAttributeEnum bits
    uint8_t precision = 0;
    uint8_t numericScale = 0;
    bool autoIncrement = false;
    bool nullable = true;
};

}  // namespace vexo::ado
