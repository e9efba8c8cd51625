#include "platform/device/audio_file.h"

#include <sndfile.h>

namespace platform {

std::optional<AudioFileInfo> readAudioFileInfo(const std::string& path, Error* error) {
    SF_INFO sfInfo{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sfInfo);
    if (!file) {
        int code = sf_error(nullptr);
        Error::set(error, Error::withDescription(kAudioFileErrorDomain, code ? code : SF_ERR_UNRECOGNISED_FORMAT,
                                                 sf_error_number(code ? code : SF_ERR_UNRECOGNISED_FORMAT)));
        return std::nullopt;
    }
    AudioFileInfo info;
    info.channels = sfInfo.channels;
    info.sampleRate = sfInfo.samplerate;
    info.frames = sfInfo.frames;
    info.duration = sfInfo.samplerate > 0 ? double(sfInfo.frames) / double(sfInfo.samplerate) : 0;
    SF_FORMAT_INFO formatInfo{};
    formatInfo.format = sfInfo.format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof formatInfo) == 0 && formatInfo.name)
        info.format = formatInfo.name;
    sf_close(file);
    Error::clear(error);
    return info;
}

}  // namespace platform
