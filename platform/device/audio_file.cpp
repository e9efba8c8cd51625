/*
 * Reads sound files through the loaded libsndfile in two ways. readAudioFileInfo opens a path for
 * its header only. AudioFile::open loads the whole file, and openBytes hands those bytes to
 * libsndfile through in-memory callbacks over a ByteSource. openBytes accepts RIFF WAVE linear PCM
 * only and copies the raw frames into an AudioFile, whose readPackets then slices them by the
 * fixed packet size.
 */
#include "platform/device/audio_file.h"

#include <algorithm>
#include <cstring>

#include "platform/device/sndfile_library.h"
#include "platform/foundation/file_system.h"

namespace platform {

std::optional<AudioFileInfo> readAudioFileInfo(const std::string& path, Error* error) {
    const auto* sf = sndfileLibrary();
    if (!sf) {
        Error::set(error, Error::withDescription(kAudioFileErrorDomain, SF_ERR_SYSTEM, "Sound files cannot be read"));
        return std::nullopt;
    }
    SF_INFO sfInfo{};
    SNDFILE* file = sf->open(path.c_str(), SFM_READ, &sfInfo);
    if (!file) {
        // A failed open reports through libsndfile's global error; when that holds no code, the
        // file counts as an unrecognised format, and the one number gives both the error's code
        // and its text.
        int code = sf->error(nullptr);
        Error::set(error, Error::withDescription(kAudioFileErrorDomain, code ? code : SF_ERR_UNRECOGNISED_FORMAT,
                                                 sf->errorNumber(code ? code : SF_ERR_UNRECOGNISED_FORMAT)));
        return std::nullopt;
    }
    AudioFileInfo info;
    info.channels = sfInfo.channels;
    info.sampleRate = sfInfo.samplerate;
    info.frames = sfInfo.frames;
    // Frames over rate: 44100 frames at 22050 Hz give 2.0 s; a rate of zero gives 0 instead of a
    // division by zero.
    info.duration = sfInfo.samplerate > 0 ? double(sfInfo.frames) / double(sfInfo.samplerate) : 0;
    SF_FORMAT_INFO formatInfo{};
    // Only the major-format bits are looked up, so the name is the container's, not the sample
    // encoding's; a failed lookup leaves the format empty.
    formatInfo.format = sfInfo.format & SF_FORMAT_TYPEMASK;
    if (sf->command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof formatInfo) == 0 && formatInfo.name)
        info.format = formatInfo.name;
    sf->close(file);
    Error::clear(error);
    return info;
}

std::string fourCharText(std::uint32_t code) {
    std::string text(4, ' ');
    // The first character comes from the top byte, so fourCharText(fourCharCode("lpcm")) gives
    // back "lpcm".
    for (int i = 0; i < 4; ++i) text[i] = char((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

namespace {

// libsndfile reads the bytes through these callbacks (its "virtual I/O").
struct ByteSource {
    std::string_view bytes;
    sf_count_t position = 0;
};

sf_count_t sourceLength(void* user) { return sf_count_t(static_cast<ByteSource*>(user)->bytes.size()); }

sf_count_t sourceSeek(sf_count_t offset, int whence, void* user) {
    auto* source = static_cast<ByteSource*>(user);
    // whence follows fseek: SEEK_SET counts from 0, SEEK_CUR from the position and SEEK_END from
    // the end; a target outside 0..size fails with -1 and leaves the position unchanged.
    sf_count_t base = whence == SEEK_CUR ? source->position : whence == SEEK_END ? sf_count_t(source->bytes.size()) : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > sf_count_t(source->bytes.size())) return -1;
    source->position = target;
    return target;
}

sf_count_t sourceRead(void* out, sf_count_t count, void* user) {
    auto* source = static_cast<ByteSource*>(user);
    sf_count_t left = sf_count_t(source->bytes.size()) - source->position;
    // Clamped to what remains: asking for 10 bytes with 4 left copies 4, and a negative count or a
    // position at the end copies nothing.
    sf_count_t n = std::clamp<sf_count_t>(count, 0, std::max<sf_count_t>(left, 0));
    if (n > 0) std::memcpy(out, source->bytes.data() + source->position, size_t(n));
    source->position += n;
    return n;
}

sf_count_t sourceWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sourceTell(void* user) { return static_cast<ByteSource*>(user)->position; }

// Closes through the same loaded library, so every return from openBytes after a successful open
// releases the handle.
struct SndfileCloser {
    const SndfileLibrary* sf;
    void operator()(SNDFILE* file) const { sf->close(file); }
};

// The stream description of a WAV subtype libsndfile reads raw; nullopt for others.
std::optional<AudioStreamDescription> linearPCMFormat(const SF_INFO& info) {
    std::uint32_t bits = 0;
    std::uint32_t flags = kAudioFormatFlagPacked;
    // Only these subtypes map to packed linear PCM; unsigned 8-bit gets no SignedInteger flag, and
    // any other subtype gives no description.
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8: bits = 8; break;
    case SF_FORMAT_PCM_16: bits = 16; flags |= kAudioFormatFlagSignedInteger; break;
    case SF_FORMAT_PCM_24: bits = 24; flags |= kAudioFormatFlagSignedInteger; break;
    case SF_FORMAT_PCM_32: bits = 32; flags |= kAudioFormatFlagSignedInteger; break;
    case SF_FORMAT_FLOAT: bits = 32; flags |= kAudioFormatFlagFloat; break;
    default: return std::nullopt;
    }
    if (info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
    AudioStreamDescription format;
    format.sampleRate = info.samplerate;
    format.formatID = kAudioFormatLinearPCM;
    format.formatFlags = flags;
    format.bitsPerChannel = bits;
    format.channelsPerFrame = std::uint32_t(info.channels);
    // Two 16-bit channels give 4 bytes a frame; with one frame a packet, every packet has that
    // fixed size.
    format.bytesPerFrame = format.channelsPerFrame * (bits / 8);
    format.bytesPerPacket = format.bytesPerFrame;
    format.framesPerPacket = 1;
    return format;
}

}  // namespace

std::shared_ptr<AudioFile> AudioFile::open(const std::string& path, std::uint32_t typeHint, int* status) {
    auto bytes = readFile(path);
    if (!bytes) {
        if (status) *status = kAudioFileNotFoundStatus;
        return nullptr;
    }
    return openBytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), typeHint, status);
}

std::shared_ptr<AudioFile> AudioFile::openBytes(std::string_view bytes, std::uint32_t /*typeHint*/, int* status) {
    auto fail = [status](int code) -> std::shared_ptr<AudioFile> {
        if (status) *status = code;
        return nullptr;
    };
    // Only the RIFF container: libsndfile would also take RF64, big-endian RIFX and more.
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return fail(SF_ERR_UNRECOGNISED_FORMAT);

    const auto* sf = sndfileLibrary();
    if (!sf) return fail(SF_ERR_SYSTEM);
    // The source is declared before the handle, so the handle closes while the bytes and the
    // source it reads from are still alive.
    ByteSource source{bytes};
    SF_VIRTUAL_IO io{sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf->openVirtual(&io, SFM_READ, &info, &source), SndfileCloser{sf});
    if (!file) {
        int code = sf->error(nullptr);
        return fail(code ? code : SF_ERR_UNRECOGNISED_FORMAT);
    }
    int major = info.format & SF_FORMAT_TYPEMASK;
    auto format = linearPCMFormat(info);
    // Both the plain and the extensible WAV containers are taken, but only with a linear PCM
    // subtype.
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || !format) return fail(kAudioFileUnsupportedStatus);

    // The samples as stored, whole frames only; never more than the file holds, whatever
    // its header claims.
    std::string packets(bytes.size(), '\0');
    // The buffer is the size of the whole file, which bounds what the samples can fill. Each raw
    // read asks for whole frames only: 1003 bytes of room with 4-byte frames asks for 1000. The
    // loop stops on a short or failed read.
    sf_count_t total = 0;
    while (total < sf_count_t(packets.size())) {
        sf_count_t want = sf_count_t(packets.size()) - total;
        want -= want % format->bytesPerFrame;
        if (want <= 0) break;
        sf_count_t got = sf->readRaw(file.get(), packets.data() + total, want);
        if (got <= 0) break;
        total += got;
    }
    // Drops the unused room and any partial frame left at the end.
    packets.resize(size_t(total - total % format->bytesPerFrame));
    if (status) *status = 0;
    return std::make_shared<AudioFile>(*format, format->bytesPerPacket, std::move(packets));
}

AudioFile::AudioFile(AudioStreamDescription format, std::uint32_t packetSizeUpperBound, std::string packetBytes,
                     std::string magicCookie)
    : format_(format),
      packetSizeUpperBound_(packetSizeUpperBound),
      packets_(std::move(packetBytes)),
      magicCookie_(std::move(magicCookie)) {}

std::int64_t AudioFile::packetCount() const {
    // A format whose packets vary in size (bytesPerPacket 0) reports no packets.
    return format_.bytesPerPacket ? std::int64_t(packets_.size() / format_.bytesPerPacket) : 0;
}

std::uint32_t AudioFile::readPackets(std::int64_t startPacket, std::uint32_t count, void* out, std::uint32_t capacity,
                                     AudioPacketDescription* descriptions, std::uint32_t* bytesRead) const {
    std::uint32_t size = format_.bytesPerPacket;
    std::int64_t available = packetCount() - startPacket;
    std::uint32_t n = 0;
    // Copies the smallest of the count, the packets left and the whole packets that fit in
    // capacity. With 4-byte packets, 100 left, a count of 16 and a capacity of 50, n is 12. A
    // negative start, a start at or past the end, or a zero packet size copies nothing.
    if (size && startPacket >= 0 && available > 0)
        n = std::uint32_t(std::min<std::int64_t>({std::int64_t(count), available, std::int64_t(capacity / size)}));
    if (n) std::memcpy(out, packets_.data() + startPacket * size, size_t(n) * size);
    if (descriptions)
        for (std::uint32_t i = 0; i < n; ++i) descriptions[i] = {std::int64_t(i) * size, 0, size};
    if (bytesRead) *bytesRead = n * size;
    return n;
}

}  // namespace platform
