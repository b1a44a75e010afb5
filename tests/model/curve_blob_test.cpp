// The curve sample blob: its bytes as stored in the CURVES table, and the
// readings of a blob whose length is no whole number of samples.
#include "zem/model/curve_blob.h"

#include "tests/model/model_fixture.h"
#include "zem/model/record_fields.h"

namespace zem::test {
namespace {

using CurveBlobTest = ModelTest;

TEST(CurveBlob, EncodesLittleEndianWordsAndDecodesThem) {
    const std::vector<int32_t> samples = {1, -2, 0x01020304, INT32_MIN};
    const std::vector<uint8_t> bytes = curve_blob::Encode(samples.data(), samples.size());
    // Each sample takes four bytes, lowest first: -2 is 0xFFFFFFFE and becomes FE FF FF FF, and
    // INT32_MIN ends in 80.
    const std::vector<uint8_t> golden = {0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,
                                         0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(bytes, golden);
    EXPECT_EQ(curve_blob::SampleCount(bytes.size()), 4u);
    for (size_t k = 0; k < samples.size(); ++k) EXPECT_EQ(curve_blob::SampleAt(bytes.data(), k), samples[k]);

    // Six bytes: one sample and the low half of a second.
    std::vector<int32_t> out(3, 77);
    // The two missing high bytes count as zero, so FE FF reads as 0xFFFE, 65534, and not as -2.
    // The 77 shows that nothing is written beyond the started sample.
    curve_blob::Decode(golden.data(), 6, out.data());
    EXPECT_EQ(out, (std::vector<int32_t>{1, 0xFFFE, 77}));
    // Counts whole samples only, while Decode above wrote two values for the same six bytes; a
    // buffer sized by this count would be one short.
    EXPECT_EQ(curve_blob::SampleCount(6), 1u);
    EXPECT_TRUE(curve_blob::Encode(nullptr, 0).empty());
}

TEST_F(CurveBlobTest, WrittenSamplesAreTheStoredBytesAndMissingFieldsAreSkipped) {
    CDataObject* session = NewSession(NewProject());
    CDataObject* curve = Curves(session)->AddTempChild();
    EXPECT_TRUE(curve_blob::Write(curve, curve_fields::kForceValues, std::vector<int32_t>{258, -1}));
    EXPECT_TRUE(curve_blob::Write(curve, curve_fields::kWayValues, std::vector<int32_t>{}));
    // An unknown field or a null object is reported by false; the empty sample list above counts
    // as success.
    EXPECT_FALSE(curve_blob::Write(curve, "NoSuchField", std::vector<int32_t>{1}));
    EXPECT_FALSE(curve_blob::Write(nullptr, curve_fields::kForceValues, std::vector<int32_t>{1}));
    ASSERT_TRUE(Curves(session)->Update(false));
    // 258 is 0x0102 and is stored as 02010000.
    EXPECT_EQ(file::One(path_, "SELECT hex(ForceValues), length(WayValues) FROM CURVES WHERE ID=" +
                                   std::to_string(curve->GetID())),
              "02010000FFFFFFFF|~");

    const DBBlob* blob = curve_blob::Find(curve, curve_fields::kForceValues);
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(blob->count, 8u);
    EXPECT_EQ(curve_blob::SampleAt(blob->bytes, 1), -1);
    // Callers have to test the result for null: kMaxForce yields no blob, just like an unknown
    // name.
    EXPECT_EQ(curve_blob::Find(curve, curve_fields::kMaxForce), nullptr);
    EXPECT_EQ(curve_blob::Find(curve, "NoSuchField"), nullptr);
}

}  // namespace
}  // namespace zem::test
