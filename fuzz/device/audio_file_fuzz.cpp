// Fuzzes the audio-file reader that opens the sounds of downloaded ad bundles: random bytes,
// behind a RIFF WAVE header when the first byte is even (so the chunk reader is reached), are
// opened; an opened file is read whole, packet by packet, and one buffer of it is metered
// by an audio queue. What opens must be linear PCM whose packets are all readable.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target audio_file_fuzz
//   build/fuzz/fuzz/device/audio_file_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/audio_file.h"
#include "platform/device/audio_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    std::string input;
    if (bytes[0] % 2 == 0) input.append("RIFF\xff\xff\xff\x7fWAVE", 12);
    input.append(reinterpret_cast<const char*>(bytes + 1), size - 1);

    int status = 0;
    auto file = platform::AudioFile::openBytes(input, platform::fourCharCode("caff"), &status);
    if (!file) {
        if (status == 0) __builtin_trap();
        return 0;
    }
    const auto& format = file->dataFormat();
    if (format.formatID != platform::kAudioFormatLinearPCM || format.bytesPerPacket == 0 ||
        file->packetSizeUpperBound() != format.bytesPerPacket)
        __builtin_trap();

    std::vector<char> buffer(std::size_t(format.bytesPerPacket) * 64);
    std::int64_t packets = 0;
    std::uint32_t read = 0;
    do {
        std::uint32_t bytesRead = 0;
        read = file->readPackets(packets, 64, buffer.data(), std::uint32_t(buffer.size()), nullptr, &bytesRead);
        if (bytesRead != read * format.bytesPerPacket) __builtin_trap();
        packets += read;
    } while (read > 0);
    if (packets != file->packetCount()) __builtin_trap();

    auto queue = platform::AudioQueue::newOutput(format, nullptr);
    if (!queue) __builtin_trap();
    queue->setLevelMeteringEnabled(true);
    platform::AudioQueueBuffer* queued = queue->allocateBuffer(std::uint32_t(buffer.size()));
    std::uint32_t bytesRead = 0;
    file->readPackets(0, 64, queued->audioData.data(), queued->audioDataBytesCapacity, nullptr, &bytesRead);
    queued->audioDataByteSize = bytesRead;
    queue->enqueueBuffer(*queued);
    queue->start();
    std::vector<platform::AudioQueueLevelMeterState> levels;
    queue->currentLevels(&levels);
    for (const auto& level : levels)
        if (!(level.averagePower <= 0 && level.peakPower <= 0 && level.averagePower <= level.peakPower + 0.001f))
            __builtin_trap();
    queue->dispose();
    return 0;
}
