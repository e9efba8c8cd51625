/*
 * Holds one picture in two forms under one lock, making each form lazily from the other and
 * remembering that it tried, so a failed conversion is never retried.
 */
#include "src/app/model/entry_thumbnail.h"

std::shared_ptr<EntryThumbnail> EntryThumbnail::withImage(std::shared_ptr<platform::Image> image) {
    if (!image) return nullptr;
    auto t = std::make_shared<EntryThumbnail>();
    t->image_ = std::move(image);
    t->imageTried_ = true;
    return t;
}

std::shared_ptr<EntryThumbnail> EntryThumbnail::withPNGData(platform::Data png) {
    auto t = std::make_shared<EntryThumbnail>();
    t->png_ = std::move(png);
    t->pngTried_ = true;
    return t;
}

std::shared_ptr<platform::Image> EntryThumbnail::image() const {
    std::lock_guard lock(mutex_);
    if (!imageTried_) {
        imageTried_ = true;
        if (png_) image_ = platform::Image::imageWithData(*png_);
    }
    return image_;
}

const platform::Data* EntryThumbnail::pngData() const {
    std::lock_guard lock(mutex_);
    if (!pngTried_) {
        pngTried_ = true;
        if (image_) png_ = platform::ImagePNGRepresentation(*image_);
    }
    // Once decoding has failed, the stored bytes are withheld, so such a picture is not archived
    // again.
    if (imageTried_ && !image_) return nullptr;
    return png_ ? &*png_ : nullptr;
}
