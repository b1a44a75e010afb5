// The firmware update and the device information: the request queue, the
// checks of the chosen file, and a ZEM7200 on a pseudo-terminal played by the
// CAL simulator, acknowledging (or not) what the transfer writes.
#include "zem/app/firmware_update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "tests/control/cal_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/firmware_version.h"
#include "zem/ui/language_store.h"

namespace zem::test {
namespace {

using vexo::test::CalLine;

// The bytes are the low eight bits of successive mt19937 draws, so the same seed and length give
// the same image on every run and a failing case can be repeated. A length of 0 gives an empty
// image.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// A flat copy of one request, so that a whole queue can be compared as a vector. A length of -1
// stands for a request without data, which keeps it apart from one whose data is zero bytes long.
struct Node {
    int command, index, value, length;
    bool operator==(const Node&) const = default;
};
// Walks the list from head along Next with plain pointers, so the queue keeps its requests. On the
// way it checks what a fresh request must look like: Mode 1 and not yet done.
std::vector<Node> Nodes(const FirmwareQueue& q) {
    std::vector<Node> out;
    for (const CDeviceRequest* n = q.head.get(); n; n = n->Next.get()) {
        EXPECT_EQ(n->Mode, 1);
        EXPECT_FALSE(n->Done);
        out.push_back({n->Command, n->Index, n->Value, n->HasData ? n->DataLength : -1});
    }
    return out;
}

// The order is fixed: 80 carries the backup flag, 81 the file size, each 82 a chunk of at most
// 1020 bytes, and 83 closes. 2040 bytes make two full chunks and no empty third, 1021 leave a last
// chunk of one byte, and an empty image has no 82 at all.
TEST(FirmwareQueue, RequestsForTheFileSizes) {
    struct Case {
        size_t size;
        bool backup;
        std::vector<Node> nodes;
    };
    const Case cases[] = {
        {2040,
         false,
         {{80, 0, 0, -1}, {81, 0, 2040, -1}, {82, 0, 0, 1020}, {82, 1, 0, 1020}, {83, 0, 0, -1}}},
        {1021, true, {{80, 0, 1, -1}, {81, 0, 1021, -1}, {82, 0, 0, 1020}, {82, 1, 0, 1}, {83, 0, 0, -1}}},
        {0, false, {{80, 0, 0, -1}, {81, 0, 0, -1}, {83, 0, 0, -1}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> image = Pattern(c.size);
        const FirmwareQueue q = BuildFirmwareQueue(image, c.backup);
        EXPECT_EQ(Nodes(q), c.nodes) << c.size;
        // The count is held beside the list, so it must agree with the number of requests walked:
        // 5 for 2040 bytes, 3 for the empty image.
        EXPECT_EQ(q.count, static_cast<int>(c.nodes.size())) << c.size;
    }
}

TEST(FirmwareQueue, ChunkIndexStartsAgainAfter999) {
    // 1002 full chunks and one of five bytes make 1003, so the index runs from 0 to 999 and then
    // 0, 1, 2.
    const std::vector<uint8_t> image = Pattern(1002 * 1020 + 5);
    const FirmwareQueue q = BuildFirmwareQueue(image, false);
    std::vector<int> indexes;
    for (const CDeviceRequest* n = q.head.get(); n; n = n->Next.get())
        if (n->Command == 82) indexes.push_back(n->Index);
    ASSERT_EQ(indexes.size(), 1003u);
    EXPECT_EQ(indexes[999], 999);
    EXPECT_EQ(indexes[1000], 0);  // the 1001st chunk
    EXPECT_EQ(indexes[1002], 2);
}

// Sizes run from 1 to 5000, which is one to five chunks. Both generators have fixed seeds, so the
// 200 rounds are the same on every run.
TEST(FirmwareQueue, ChunksOfRandomImagesJoinBackToTheFile) {
    std::mt19937 random(74);
    for (int round = 0; round < 200; ++round) {
        const size_t size = 1 + random() % 5000;
        const std::vector<uint8_t> image = Pattern(size, static_cast<uint32_t>(round));
        const FirmwareQueue q = BuildFirmwareQueue(image, false);
        std::vector<uint8_t> joined;
        for (const CDeviceRequest* n = q.head.get(); n; n = n->Next.get()) {
            if (!n->HasData) continue;
            ASSERT_LE(n->DataLength, kFirmwareChunkSize);
            // This reads one byte behind the payload, so each buffer must hold at least DataLength
            // + 1 bytes. The extra byte is not counted in DataLength and is not joined below.
            ASSERT_EQ(n->Data[static_cast<size_t>(n->DataLength)], 0);  // the closing zero byte
            joined.insert(joined.end(), n->Data.get(), n->Data.get() + n->DataLength);
        }
        ASSERT_EQ(joined, image) << size;
    }
}

// ---- the file ----

class FirmwareFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.File(name);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the caller can read the file. Without bytes the file is still created, with length zero.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Fifo() {
        const std::string path = dir_.File("pipe.fw");
        // Nobody holds the other end of this pipe, so a plain blocking open for reading would hang
        // the test instead of failing it.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    std::string Sparse(off_t size) {
        const std::string path = dir_.File("sparse.fw");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        // Setting the length without writing gives a file that reads as zeros and needs hardly any
        // disk space where the file system supports holes. O_TRUNC above lets a test call this
        // again with another size, but the name is shared, so the earlier file is gone then.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }
    std::string Folder() {
        const std::string path = dir_.File("folder.fw");
        // The name is fixed, so this works once per test; a second mkdir would find the folder and
        // fail.
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        return path;
    }
    vexo::test::TempDir dir_;
};

TEST_F(FirmwareFileTest, ReadsARegularFileAndRefusesTheRest) {
    std::vector<uint8_t> image;
    const std::vector<uint8_t> bytes = Pattern(3000);
    EXPECT_EQ(ReadFirmwareImage(Write("ok.fw", bytes), &image), FirmwareFileStatus::Ok);
    EXPECT_EQ(image, bytes);
    // The limit is inclusive: a file of exactly kFirmwareImageLimit bytes is read, and the case
    // with one byte more below is TooLarge.
    EXPECT_EQ(ReadFirmwareImage(Sparse(kFirmwareImageLimit), &image), FirmwareFileStatus::Ok);
    EXPECT_EQ(image.size(), kFirmwareImageLimit);

    struct Case {
        std::string path;
        FirmwareFileStatus status;
    };
    const Case cases[] = {
        {Write("empty.fw", {}), FirmwareFileStatus::Empty},
        {Folder(), FirmwareFileStatus::NotRegular},
        {Fifo(), FirmwareFileStatus::NotRegular},  // opened without blocking on a missing writer
        {"/dev/null", FirmwareFileStatus::NotRegular},
        {Sparse(kFirmwareImageLimit + 1), FirmwareFileStatus::TooLarge},
        {dir_.File("missing.fw"), FirmwareFileStatus::CannotOpen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadFirmwareImage(c.path, &image), c.status) << c.path;
        // One vector serves all the cases. It still holds the large image when the first refused
        // file is read, so this also shows that a refusal drops the old content.
        EXPECT_TRUE(image.empty()) << c.path;
    }
}

// ---- a ZEM7200 on the line ----

class FirmwareLineTest : public CalLineTest {
protected:
    void SetUp() override {
        CalLineTest::SetUp();
        // The tests compare the prompts literally, so the texts must be loaded and language 1,
        // English, chosen before a dialog opens.
        ASSERT_TRUE(g_languageStore.Load(languages_.path().c_str()));
        g_languageStore.SetLanguage(1);
        view_.firmwareUpdate = true;
        // State 8 is the starting point the tests compare with: a dialog that opens moves it to
        // 110, a refused file leaves it at 8.
        D1().SetTaskState(8);
        // The device acknowledges every set line with a short "P" line, but
        // for the requests it is told to ignore.
        sim_.SetHandler([this](const CalHostLine& line, std::vector<std::string>* answer) {
            if (line.Letter != 'S') return false;
            // Returning true without adding an answer keeps the request unacknowledged. All chunks
            // from that index on are affected, while 80, 81 and 83 are still answered.
            if (line.Command == 82 && line.Index >= muteFromChunk_) return true;
            answer->push_back(CalLine('P', line.Command, line.Index, "1"));
            return true;
        });
    }
    void TearDown() override {
        // The dialog was given pointers to the device and the timers, so it goes first, while both
        // still exist. The base class is torn down last.
        update_.reset();
        g_languageStore.Unload();
        CalLineTest::TearDown();
    }

    std::string File(size_t size) {
        // The image is kept so that a test can work out the chunk lines it expects. It belongs to
        // the file written last, as the name is always the same.
        image_ = Pattern(size);
        const std::string path = files_.File("new.fw");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
        return path;
    }
    CZEMFirmwareUpdate& Open(const std::string& path) {
        // A second call replaces the earlier dialog, so a reference returned before is no longer
        // valid.
        update_ = std::make_unique<CZEMFirmwareUpdate>();
        update_->SetSource(nullptr, &D1());
        update_->SetServices(&timers_, &chooser_, &prompt_);
        // The answer must be queued before OnInitDialog, where the dialog asks for its file.
        chooser_.answers.push_back(path);
        return *update_;
    }
    // One tick of the 25 ms timer; a line it wrote is answered and read before it returns.
    void Tick(uint64_t ms = CZEMFirmwareUpdate::kTickMs) {
        // Taken before the timers fire: only a step from state 1 to state 2 means that this tick
        // wrote a line. In every other case there is nothing to wait for and the function returns
        // early.
        const bool sending = update_->TransferState() == 1 && !update_->Ended();
        // Set to a value no command has, so that the wait below cannot take an earlier
        // acknowledgement for the new one.
        D1().LastCommand = -1;
        clock_.AdvanceMs(ms);
        timers_.Fire();
        ++ticks_;
        if (!sending || update_->TransferState() != 2) return;
        // The clock is virtual but the line is real, so the test waits until the simulator has
        // received as many lines as were written so far.
        ASSERT_TRUE(sim_.WaitForHostLines(++written_));
        CalHostLine line;
        ASSERT_TRUE(vexo::test::ReadCalHostLine(sim_.HostLines().back(), &line));
        // No answer will come for a muted chunk, and waiting for one would fail the tick.
        if (line.Command == 82 && line.Index >= muteFromChunk_) return;
        // The empty receive buffer is part of the condition, so that no rest of the
        // acknowledgement is left for the next tick. A failed ASSERT leaves only Tick(), not the
        // test that called it.
        ASSERT_TRUE(PumpUntil(host_, [&] { return D1().LastCommand != -1 && link_->RxLength() == 0; }))
            << line.Raw;
    }
    // Ticks until the dialog ended (at most the limit).
    void RunToEnd(int limit = 200) {
        // The limit stops a stuck transfer after 200 ticks, 5 seconds of virtual time. Reaching it
        // is no failure here, so callers check Ended() themselves.
        for (int i = 0; i < limit && !update_->Ended(); ++i) Tick();
    }

    vexo::test::TempDir languages_;
    vexo::test::TempDir files_;
    vexo::VirtualClock clock_;
    // Bound to clock_, so it must stay declared after it: members are built in the order of their
    // declaration.
    vexo::VirtualTimerHost timers_{clock_};
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScriptedFileChooser chooser_;
    std::unique_ptr<CZEMFirmwareUpdate> update_;
    std::vector<uint8_t> image_;
    // The chunk index starts again after 999, so 1000 mutes nothing.
    int muteFromChunk_ = 1000;
    int ticks_ = 0;
    size_t written_ = 0;
};

TEST_F(FirmwareLineTest, TransfersTheFileAndTellsTheFinishedUpdate) {
    CZEMFirmwareUpdate& u = Open(File(2040));
    ASSERT_TRUE(u.OnInitDialog());
    EXPECT_EQ(D1().GetTaskState(), 110);
    EXPECT_EQ(u.FileName(), "new.fw");
    // With P101 at 3 the task state is still 110 at the end of this test. The next test sends 4
    // and asks for a backup, and ends in 119.
    ASSERT_TRUE(Play({"P100I0=7\r", "P101I0=3\r"}));
    u.OnStart();
    EXPECT_FALSE(u.StartEnabled());
    EXPECT_FALSE(u.BackupEnabled());
    EXPECT_EQ(u.ProgressMax(), 5);
    RunToEnd();
    ASSERT_TRUE(u.Ended());

    // Lower-case hex digits of the chunk, then the CRC-32 of those digits.
    const auto chunk = [&](size_t at) {
        const std::string hex =
            vexo::test::CalHexValue(vexo::test::Bytes(image_.begin() + at, image_.begin() + at + 1020));
        // The checksum covers the digits alone, so the two characters in front of them are
        // skipped. 1020 bytes give 2 + 2040 + 8 = 2050 characters.
        return hex + vexo::test::CalLineCrc(hex.substr(2));
    };
    ASSERT_EQ(chunk(0).size(), 2u + 2040u + 8u);
    // Commands are padded to three digits. The size in 081 is sent in decimal, only the chunks in
    // hex.
    EXPECT_EQ(sim_.HostLines(),
              (std::vector<std::string>{"S080I0=0\r", "S081I0=2040\r", "S082I0=" + chunk(0) + "\r",
                                        "S082I1=" + chunk(1020) + "\r", "S083I0=0\r"}));
    EXPECT_EQ(u.ProgressPos(), 5);
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Firmware-File transfer successfully finshed!");
    EXPECT_EQ(prompt_.last().caption, "Notify");
    // The end code does not tell success from failure, since a refused file ends with IDCANCEL
    // too; the prompt makes the difference.
    EXPECT_EQ(u.EndCode(), vexo::IDCANCEL);
    EXPECT_EQ(D1().GetTaskState(), 110);  // left in its update mode
}

TEST_F(FirmwareLineTest, WithBackupTheFirstRequestSaysSoAndSuccessEndsThroughCancel) {
    CZEMFirmwareUpdate& u = Open(File(100));
    ASSERT_TRUE(u.OnInitDialog());
    ASSERT_TRUE(Play({"P100I0=7\r", "P101I0=4\r"}));
    // Must come before OnStart, because the flag travels as the value of the very first request,
    // 80.
    u.SetBackup(true);
    u.OnStart();
    RunToEnd();
    ASSERT_TRUE(u.Ended());
    ASSERT_FALSE(sim_.HostLines().empty());
    EXPECT_EQ(sim_.HostLines().front(), "S080I0=1\r");
    EXPECT_EQ(prompt_.last().text, "Firmware-File transfer successfully finshed!");
    EXPECT_EQ(D1().GetTaskState(), 119);
}

TEST_F(FirmwareLineTest, MissingAcknowledgementEndsWithAnErrorAndLeavesTheUpdateMode) {
    // Only chunk 0 is answered, so four lines go out: 80, 81 and the chunks 0 and 1.
    muteFromChunk_ = 1;
    CZEMFirmwareUpdate& u = Open(File(2040));
    ASSERT_TRUE(u.OnInitDialog());
    u.OnStart();
    // Ticks until chunk 1 went out unanswered.
    for (int i = 0; i < 50 && sim_.HostLines().size() < 4; ++i) Tick();
    ASSERT_EQ(sim_.HostLines().size(), 4u);
    // Counted from the tick that sent chunk 1: 41 more pass without a prompt and the next one
    // reports the error, 42 x 25 = 1050 ms after the line was written.
    for (int i = 0; i < 41; ++i) Tick();
    EXPECT_EQ(prompt_.count(), 0u);  // 40 ticks are waited out
    EXPECT_EQ(u.TransferState(), 3);
    Tick();
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Firmware-File error during transfer!");
    EXPECT_EQ(prompt_.last().caption, "Error");
    RunToEnd();
    EXPECT_TRUE(u.Ended());
    EXPECT_EQ(D1().GetTaskState(), 119);
    EXPECT_EQ(sim_.HostLines().size(), 4u);  // 83 never went out
}

TEST_F(FirmwareLineTest, DeviceThatLeavesItsUpdateStateCancelsWithinOneWatchTick) {
    // With no chunk acknowledged the transfer stands still at chunk 0, so it cannot finish before
    // the device leaves its update state.
    muteFromChunk_ = 0;
    CZEMFirmwareUpdate& u = Open(File(2040));
    ASSERT_TRUE(u.OnInitDialog());
    u.OnStart();
    // Ten ticks are 250 ms, well below the 40 ticks an acknowledgement is waited for, so the
    // transfer error cannot come first.
    for (int i = 0; i < 10; ++i) Tick();
    ASSERT_FALSE(u.Ended());
    view_.firmwareUpdate = false;  // as the task machine clears it
    clock_.AdvanceMs(CZEMFirmwareUpdate::kWatchPeriodMs);
    timers_.Fire();
    ASSERT_TRUE(u.Ended());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Firmware-File transfer cancled by device!");
    // Both timers must be stopped, or they would go on firing for a dialog that has ended.
    EXPECT_FALSE(timers_.IsRunning(CZEMFirmwareUpdate::kTransferTimer));
    EXPECT_FALSE(timers_.IsRunning(CZEMFirmwareUpdate::kWatchTimer));
}

TEST_F(FirmwareLineTest, RefusedFilesEndTheDialogBeforeAnythingIsSent) {
    const std::string empty = files_.File("empty.fw");
    std::ofstream(empty).close();
    const std::string folder = files_.File("folder.fw");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = files_.File("pipe.fw");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = files_.File("huge.fw");
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kFirmwareImageLimit + 1)), 0);
    ::close(fd);

    for (const std::string& path : {empty, folder, fifo, sparse}) {
        // The prompt keeps its messages over all four rounds, so each round is measured against
        // the count before it.
        const size_t shown = prompt_.count();
        CZEMFirmwareUpdate& u = Open(path);
        EXPECT_FALSE(u.OnInitDialog()) << path;
        EXPECT_TRUE(u.Ended());
        EXPECT_EQ(u.EndCode(), vexo::IDCANCEL);
        ASSERT_EQ(prompt_.count(), shown + 1) << path;
        EXPECT_EQ(prompt_.last().caption, "Error");
        EXPECT_NE(prompt_.last().text.find(path), std::string::npos) << prompt_.last().text;
        // Still 8 and not 110: the file is checked before the device is put into its update mode.
        EXPECT_EQ(D1().GetTaskState(), 8) << path;
        EXPECT_FALSE(timers_.IsRunning(CZEMFirmwareUpdate::kWatchTimer));
    }
    EXPECT_TRUE(sim_.HostLines().empty());
}

TEST_F(FirmwareLineTest, CancelledChooserEndsWithoutAWord) {
    CZEMFirmwareUpdate& u = Open("");
    EXPECT_FALSE(u.OnInitDialog());
    EXPECT_TRUE(u.Ended());
    EXPECT_EQ(prompt_.count(), 0u);
    EXPECT_EQ(D1().GetTaskState(), 8);
}

// ---- device information ----

class FirmwareVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_languageStore.Load(languages_.path().c_str()));
        g_languageStore.SetLanguage(1);
    }
    void TearDown() override { g_languageStore.Unload(); }
    vexo::test::TempDir languages_;
};

TEST_F(FirmwareVersionTest, VersionAndCycleTexts) {
    EXPECT_EQ(FirmwareVersionText(2, 5), "Firmware Version: 2.5");
    struct Case {
        int first, second;
        const char* text;
    };
    // The first number decides: at -1 the text stays without numbers even if the second is known.
    // A second of -1 only drops the part after the slash, and 0 is a real value that is shown.
    const Case cases[] = {
        {-1, -1, "Service Cycles: available after starting process"},
        {-1, 56, "Service Cycles: available after starting process"},
        {1234, -1, "Service Cycles: 1234"},
        {1234, 56, "Service Cycles: 1234 / 56"},
        {0, 0, "Service Cycles: 0 / 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(ServiceCyclesText(c.first, c.second), c.text);
    CFirmwareVersion none;
    // Without a device the texts fall back to 0.0 and the waiting text, and OnInitDialog must cope
    // with neither a device nor timers.
    none.SetSource(nullptr);
    EXPECT_EQ(none.VersionText(), "Firmware Version: 0.0");
    EXPECT_EQ(none.CyclesText(), "Service Cycles: available after starting process");
    none.OnInitDialog();
    EXPECT_FALSE(none.LogbookEnabled());
}

// One logbook record of 48 bytes: shown flag, event code, date and time words, ..., cycles.
std::string LogbookRecord(uint16_t shown, uint16_t code, uint32_t first, uint32_t second) {
    vexo::test::Bytes e(48);
    vexo::test::PutLe16(e, 0, shown);
    vexo::test::PutLe16(e, 2, code);
    // The list shows these two in reverse order: 10 here and 20 at offset 36 become "20 / 10".
    vexo::test::PutLe32(e, 32, first);
    vexo::test::PutLe32(e, 36, second);
    return vexo::test::CalHexValue(e);
}

TEST_F(FirmwareLineTest, InformationOfAZem7200AsksForTheLogbookUntilItCame) {
    D1().FirmwareVersion = 1;
    D1().InterfaceRevision = 6;
    D1().CalData()->Info.SetTotalCycles(1234);
    D1().CalData()->Info.SetCyclesLeft(56);
    int asked = 0;
    // Replaces the acknowledging handler from SetUp; only the request for package 14 is of
    // interest here.
    sim_.SetHandler([&](const CalHostLine& line, std::vector<std::string>* answer) {
        if (line.Letter != 'G' || line.Command != 245) return false;
        // The first request goes unanswered; the second gets the logbook.
        if (++asked == 1) return true;
        *answer = CalDeviceSimulator::Package(
            14, {CalLine('P', 70, 0, "3"), CalLine('P', 71, 0, LogbookRecord(1, 1, 10, 20)),
                 CalLine('P', 71, 1, LogbookRecord(0, 10, 11, 21)),
                 CalLine('P', 71, 2, LogbookRecord(1, 20, 12, 22))});
        return true;
    });
    CFirmwareVersion info;
    info.SetSource(&D1());
    info.SetTimers(&timers_);
    EXPECT_EQ(info.VersionText(), "Firmware Version: 1.6");
    EXPECT_EQ(info.CyclesText(), "Service Cycles: 1234 / 56");
    info.OnInitDialog();
    EXPECT_TRUE(info.LogbookEnabled());
    ASSERT_TRUE(sim_.WaitForHostLines(1));
    EXPECT_EQ(sim_.HostLines()[0], "G245I14\r");
    // Ten polls take 50 ms, too short for the request to be repeated. The 1000 ms below bring the
    // second one.
    for (int i = 0; i < 10; ++i) {
        clock_.AdvanceMs(5);
        timers_.Fire();
    }
    EXPECT_FALSE(info.LogbookFilled());
    clock_.AdvanceMs(1000);
    timers_.Fire();
    ASSERT_TRUE(sim_.WaitForHostLines(2));
    EXPECT_EQ(sim_.HostLines()[1], "G245I14\r");
    ASSERT_TRUE(PumpUntil(host_, [&] { return D1().CalData()->PackageKind == 14; }));
    // The package is in the device's data by now, but the dialog takes it over only at its next
    // poll.
    clock_.AdvanceMs(5);
    timers_.Fire();
    ASSERT_TRUE(info.LogbookFilled());
    EXPECT_FALSE(timers_.IsRunning(CFirmwareVersion::kPollTimer));
    EXPECT_FALSE(timers_.IsRunning(CFirmwareVersion::kRequestTimer));
    // The brief list: four columns, the hidden entry left out.
    const CListRows& list = info.Logbook();
    EXPECT_EQ(list.GetColumnCount(), 4);
    // Three records came and the middle one has its shown flag at 0. The first column counts the
    // rows shown, 1 and 2, not the record indexes 0 and 2.
    ASSERT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.Cell(0, 0), "1");
    EXPECT_EQ(list.Cell(1, 0), "2");
    EXPECT_EQ(list.Cell(0, 3), "20 / 10");
    EXPECT_EQ(list.Cell(1, 3), "22 / 12");
}

}  // namespace
}  // namespace zem::test
