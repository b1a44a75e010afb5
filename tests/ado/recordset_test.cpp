/*
 * Runs recordsets and connections against a scripted provider, so cursor, chunk, edit and
 * transaction rules are tested without a database. The fixture registers one answer of two rows
 * and opens the connection; the tests then open recordsets on that same statement. Reads are
 * checked through the returned values, writes and transactions through the provider's log.
 */
#include "platform/ado/recordset.h"

#include <gtest/gtest.h>

#include "platform/ado/connection.h"
#include "platform/ado/scripted_provider.h"
#include "tests/ado/scripted_fixture.h"

namespace vexo::ado {
namespace {

class RecordsetTest : public ScriptedProviderFixture {
protected:
    void SetUp() override {
        // The values wrap at 256, for example byte 37 is 259 - 256 = 3. The size is deliberately
        // no multiple of the 16384 bytes read at a time later, so the last piece is a short one.
        std::vector<uint8_t> blob(40000);
        for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
        blob_ = blob;
        ScriptedProvider::Answer answer;
        answer.columns = {Column("ID", adInteger, 4), Column("Data", adLongVarBinary, 1073741823),
                          Column("Note", adLongVarWChar, 536870910)};
        // The second row has NULL in both long columns, which lets the cursor test check the type
        // and size of a NULL value.
        answer.rows = {{Variant(int32_t{1}), Variant::Bytes(blob.data(), blob.size()), Variant("abcdefg")},
                       {Variant(int32_t{2}), Variant::Null(), Variant::Null()}};
        provider_->AddAnswer("SELECT * FROM [CURVES]", answer);
        connection_.Open(kAceProviderName, "/p.mdb");
    }

    // Declared in the derived class, so it is destroyed before the base fixture's provider
    // registration ends.
    Connection connection_;
    std::vector<uint8_t> blob_;
};

TEST_F(RecordsetTest, CursorMovesAndReportsItsEnds) {
    Recordset rs;
    EXPECT_THROW(rs.IsEof(), ComError);  // closed
    rs.Open("SELECT * FROM [CURVES]", connection_);
    // Opening a recordset that is already open throws and leaves it usable: the checks below still
    // find it on the first row.
    EXPECT_THROW(rs.Open("SELECT * FROM [CURVES]", connection_), ComError);
    EXPECT_FALSE(rs.IsBof());
    EXPECT_FALSE(rs.IsEof());
    EXPECT_EQ(rs.GetField("id").Value().lVal, 1);
    // Index and name lead to the same Field object, and the name lookup ignores case.
    EXPECT_EQ(&rs.GetField(0), &rs.GetField("ID"));
    EXPECT_THROW(rs.GetField("Missing"), ComError);
    // There are three columns, so 3 is the first index out of range.
    EXPECT_THROW(rs.GetField(3), ComError);
    rs.MoveNext();
    EXPECT_EQ(rs.GetField("ID").Value().lVal, 2);
    EXPECT_EQ(rs.GetField("Data").Value().vt, VT_NULL);
    EXPECT_EQ(rs.GetField("Data").ActualSize(), 0);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEof());
    // A plain EXPECT_THROW could not look at the error code, hence the try block. FAIL() returns
    // from the test if nothing is thrown.
    try {
        rs.GetField("ID").Value();
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), hr::kNoCurrentRecord);
    }
    // Moving on from the end is an error and not a silent no-op, but MoveFirst still brings the
    // cursor back to a valid row.
    EXPECT_THROW(rs.MoveNext(), ComError);
    rs.MoveFirst();
    EXPECT_EQ(rs.GetField("ID").Value().lVal, 1);
    rs.Close();
    EXPECT_EQ(rs.State(), adStateClosed);
    EXPECT_THROW(rs.GetFields(), ComError);
}

TEST_F(RecordsetTest, GetChunkReadsLongValuesPieceByPiece) {
    Recordset rs;
    rs.Open("SELECT * FROM [CURVES]", connection_);
    Field& data = rs.GetField("Data");
    EXPECT_EQ(data.ActualSize(), 40000);
    std::vector<uint8_t> read;
    int calls = 0;
    // GetChunk continues where the previous call stopped: 16384 + 16384 + 7232 = 40000 bytes,
    // hence three calls. The ASSERT also guards the loop, since a NULL piece would have no array
    // to read and would add nothing to the count.
    while (read.size() < static_cast<size_t>(data.ActualSize())) {
        Variant piece = data.GetChunk(16384);
        ASSERT_EQ(piece.vt, VT_ARRAY | VT_UI1);
        read.insert(read.end(), piece.parray->Bytes(), piece.parray->Bytes() + piece.parray->GetCount());
        ++calls;
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(read, blob_);
    EXPECT_EQ(data.GetChunk(16384).vt, VT_NULL);  // used up

    Field& note = rs.GetField("Note");
    // ActualSize counts bytes, two for each of the 7 UTF-16 characters, while GetChunk on a text
    // column counts characters.
    EXPECT_EQ(note.ActualSize(), 14);
    EXPECT_EQ(note.GetChunk(3).ToUtf8(), "abc");
    EXPECT_EQ(note.GetChunk(3).ToUtf8(), "def");
    EXPECT_EQ(note.GetChunk(3).ToUtf8(), "g");
    EXPECT_EQ(note.GetChunk(3).vt, VT_NULL);
    // A fixed-size integer column cannot be read in pieces.
    EXPECT_THROW(rs.GetField("ID").GetChunk(4), ComError);

    rs.MoveFirst();  // a new record starts the pieces again
    EXPECT_EQ(rs.GetField("Note").GetChunk(2).ToUtf8(), "ab");
}

TEST_F(RecordsetTest, ChangesNeedAnUpdatableRecordset) {
    Recordset readOnly;
    readOnly.Open("SELECT * FROM [CURVES]", connection_, adOpenForwardOnly, adLockReadOnly);
    EXPECT_THROW(readOnly.AddNew(), ComError);
    EXPECT_THROW(readOnly.GetField("ID").SetValue(Variant(int32_t{5})), ComError);
    EXPECT_THROW(readOnly.Delete(), ComError);

    Recordset rs;
    rs.Open("SELECT * FROM [CURVES]", connection_, adOpenForwardOnly, adLockOptimistic);
    rs.AddNew();
    EXPECT_TRUE(rs.IsEditing());
    const uint8_t head[] = {1, 2}, tail[] = {3};
    // Pieces appended during one edit are joined in call order, so the log shows 0x010203 and the
    // field has 3 bytes after Update.
    rs.GetField("Data").AppendChunk(Variant::Bytes(head, 2));
    rs.GetField("Data").AppendChunk(Variant::Bytes(tail, 1));
    rs.GetField("Note").AppendChunk(Variant("ab"));
    rs.GetField("Note").AppendChunk(Variant("c"));
    rs.Update();
    EXPECT_FALSE(rs.IsEditing());
    EXPECT_EQ(rs.GetField("Data").ActualSize(), 3);
    rs.AddNew();
    rs.GetField("ID").SetValue(Variant(int32_t{9}));
    // The last log entry is still the earlier insert, which shows that the cancelled row with ID 9
    // was not sent to the provider.
    rs.CancelUpdate();
    const auto log = provider_->Log();
    EXPECT_EQ(log.back(), "Insert [Data]=0x010203, [Note]='abc'");
}

TEST_F(RecordsetTest, TransactionsNestAndNeedABegin) {
    EXPECT_THROW(connection_.CommitTrans(), ComError);
    EXPECT_THROW(connection_.RollbackTrans(), ComError);
    // BeginTrans returns the nesting level it has just reached, and a commit lowers it by one.
    EXPECT_EQ(connection_.BeginTrans(), 1);
    EXPECT_EQ(connection_.BeginTrans(), 2);
    connection_.CommitTrans();
    EXPECT_EQ(connection_.TransactionLevel(), 1);
    // One level is still open here, so exactly one RollbackTrans appears before Disconnect.
    connection_.Close();  // rolls back what is open
    const auto log = provider_->Log();
    EXPECT_EQ(
        std::vector<std::string>(log.end() - 5, log.end()),
        (std::vector<std::string>{"BeginTrans", "BeginTrans", "CommitTrans", "RollbackTrans", "Disconnect"}));
    EXPECT_THROW(connection_.BeginTrans(), ComError);
    EXPECT_THROW(connection_.Execute("SELECT 1"), ComError);
}

}  // namespace
}  // namespace vexo::ado
