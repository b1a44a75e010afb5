// The record types of the project database: one list class per table whose
// constructor builds the table's template record (key, hidden settings, the
// columns in their fixed order, the child lists with a prototype of each
// child table, the parent link). Constructing CRootTable yields the whole
// record-type tree; CDatabaseInfoTable stands apart from it.
#pragma once

#include "zem/model/data_object.h"

namespace zem {

// Base of the record types: helpers that add the columns of a template.
class CRecordType : public DBChildren {
protected:
    explicit CRecordType(const char* tableName);

    void Text(const char* name, int size);
    void Int4(const char* name, int32_t initial = 0);  // VT_I4
    void Int(const char* name, int32_t initial = 0);   // VT_INT
    void UInt(const char* name);                       // VT_UI4
    void Byte(const char* name);                       // VT_UI1
    void SignedByte(const char* name, int size);       // VT_I1
    void Double(const char* name);                     // VT_R8
    void Bool(const char* name);                       // VT_BOOL
    void Binary(const char* name);                     // VT_BLOB_OBJECT
    void Child(const char* name, DBChildren* prototype);
    void ParentLink(const char* parentTable);
    void Hidden(const char* name, int32_t value);
    void HiddenFlag(const char* name, bool value);
};

class CRootTable : public CRecordType {
public:
    CRootTable();
};
class CProjectsTable : public CRecordType {
public:
    CProjectsTable();
};
class CSessionsTable : public CRecordType {
public:
    CSessionsTable();
};
class CCurvesTable : public CRecordType {
public:
    // Curve rows of a session that stay in memory once drawn or evaluated
    // (a few megabytes of 150-sample curves); the others are read when asked for.
    static constexpr int kCachedCurveRows = 2048;

    // The bound given to curve tables made from now on (kCachedCurveRows unless
    // set; tests set it small so a row pointer held too long shows at once).
    static int CachedCurveRows();
    static void SetCachedCurveRows(int rows);

    CCurvesTable();
};
class CNotesTable : public CRecordType {
public:
    CNotesTable();
};
class CCalibrationsTable : public CRecordType {
public:
    CCalibrationsTable();
};
class CCalibrationSetupTable : public CRecordType {
public:
    CCalibrationSetupTable();
};
class CParametersTable : public CRecordType {
public:
    CParametersTable();
};
class COperatorsTable : public CRecordType {
public:
    COperatorsTable();
};
class CDevicesTable : public CRecordType {
public:
    CDevicesTable();
};
class CTORVASetupTable : public CRecordType {
public:
    CTORVASetupTable();
};
class CDatabaseInfoTable : public CRecordType {
public:
    CDatabaseInfoTable();
};

}  // namespace zem
