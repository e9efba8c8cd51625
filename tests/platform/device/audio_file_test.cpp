/*
 * Checks AudioFile on 16-bit PCM WAVE data, read from a path or from bytes. Whether it opens
 * depends on the content, not on the file name or the type hint. An opened file reports its stream
 * format and counts its packets in whole frames. readPackets copies only whole packets that fit
 * the buffer and lie before the end. Anything else gives no file and a nonzero status.
 */
#include "platform/device/audio_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/support/temp_home.h"
#include "tests/support/wav_fixture.h"

namespace {

using platform::AudioFile;

class AudioFileTest : public platform::testing::TempHomeTest {
protected:
    // Writes into the sandbox's temporary folder; a failed write fails the test, but the path is
    // still returned.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        std::string path = platform::joinPath(platform::Sandbox::temporaryDirectory(), name);
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
        return path;
    }
};

TEST_F(AudioFileTest, AWaveFileOfPCMOpensWithItsFormatAndPackets) {
    // 0.01 s at 8000 Hz: 80 frames of 16-bit mono, alternating +1000 and -1000.
    int status = -1;
    auto file = AudioFile::open(writeFile("tone.wav", testsupport::wavBytes(0.01, 8000, 1000)),
                                platform::fourCharCode("caff"), &status);
    ASSERT_TRUE(file) << status;
    EXPECT_EQ(status, 0);
    const auto& format = file->dataFormat();
    EXPECT_EQ(format.sampleRate, 8000);
    EXPECT_EQ(format.formatID, platform::kAudioFormatLinearPCM);
    EXPECT_EQ(format.formatFlags, platform::kAudioFormatFlagSignedInteger | platform::kAudioFormatFlagPacked);
    EXPECT_EQ(format.bytesPerPacket, 2u);
    EXPECT_EQ(format.framesPerPacket, 1u);
    EXPECT_EQ(format.bytesPerFrame, 2u);
    EXPECT_EQ(format.channelsPerFrame, 1u);
    EXPECT_EQ(format.bitsPerChannel, 16u);
    EXPECT_EQ(file->packetSizeUpperBound(), 2u);
    EXPECT_EQ(file->packetCount(), 80);
    EXPECT_TRUE(file->magicCookie().empty());

    // Reads stop at the buffer's room and at the end of the file.
    char buffer[64];
    std::uint32_t bytes = 0;
    // 100 packets are asked for with 7 bytes of room: 3 packets of 2 bytes fit, and the half
    // packet that would remain is not copied.
    EXPECT_EQ(file->readPackets(0, 100, buffer, 7, nullptr, &bytes), 3u);
    EXPECT_EQ(bytes, 6u);
    std::int16_t first;
    std::memcpy(&first, buffer, 2);
    EXPECT_EQ(first, 1000);
    // From packet 75 only 5 of the 80 remain, so 10 bytes.
    EXPECT_EQ(file->readPackets(75, 10, buffer, sizeof buffer, nullptr, &bytes), 5u);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(file->readPackets(80, 10, buffer, sizeof buffer, nullptr, &bytes), 0u);
    EXPECT_EQ(bytes, 0u);
}

TEST_F(AudioFileTest, TheContentDecidesNotTheNameOrTheHint) {
    int status = -1;
    EXPECT_TRUE(AudioFile::open(writeFile("named.mp3", testsupport::wavBytes(0.1)), platform::fourCharCode("MPG3"),
                                &status));
    EXPECT_EQ(status, 0);
}

TEST_F(AudioFileTest, AHeaderClaimingMoreThanTheFileHoldsReadsWhatIsThere) {
    std::string bytes = testsupport::wavBytes(0.01);
    // 80 frames are 160 data bytes; 119 remain, so the count follows the bytes present, not the
    // header.
    bytes.resize(bytes.size() - 41);  // 80 frames claimed, 59 whole ones left (and half of one)
    int status = -1;
    auto file = AudioFile::openBytes(bytes, platform::fourCharCode("WAVE"), &status);
    ASSERT_TRUE(file) << status;
    EXPECT_EQ(file->packetCount(), 59);
}

TEST_F(AudioFileTest, ContentThatIsNotRiffWavePCMFailsWithAStatus) {
    std::string wav = testsupport::wavBytes(0.1);
    std::string aLaw = wav;
    // In the 44-byte header, byte 20 is the format tag and byte 34 the bits per sample, set to 8
    // to match A-law.
    aLaw[20] = 6;  // the format tag: A-law, not PCM
    aLaw[34] = 8;
    std::string rifx = wav;
    rifx.replace(0, 4, "RIFX");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text", "<html>not audio</html>"},
        {"empty", ""},
        {"header only", wav.substr(0, 12)},
        {"a-law", aLaw},
        {"big-endian RIFX", rifx},
    };
    // Each case must both give no file and move the status away from the 0 it started at.
    for (const auto& c : cases) {
        int status = 0;
        EXPECT_FALSE(AudioFile::openBytes(c.bytes, platform::fourCharCode("caff"), &status)) << c.name;
        EXPECT_NE(status, 0) << c.name;
    }
    int status = 0;
    EXPECT_FALSE(AudioFile::open("/nonexistent/sound.wav", platform::fourCharCode("caff"), &status));
    EXPECT_EQ(status, platform::kAudioFileNotFoundStatus);
}

}  // namespace
