/*
 * Archives an ad image record by key, storing its picture as PNG bytes and rebuilding the picture
 * from those bytes on decoding.
 */
#include "src/analytics/ads/flurry_ad_image.h"

#include "platform/ui/image.h"

FlurryAdImage::FlurryAdImage(platform::KeyedUnarchiver& coder)
    : imageId(coder.decodeInt64ForKey("imageId")),
      width(coder.decodeInt32ForKey("width")),
      height(coder.decodeInt32ForKey("height")),
      mimeFormat(coder.decodeStringForKey("mimeFormat").value_or("")),
      imageDataSize(coder.decodeInt32ForKey("imageDataSize")),
      fileName(coder.decodeStringForKey("fileName")) {
    // Without "imageData" the record loads its other fields and keeps no picture.
    if (auto png = coder.decodeDataForKey("imageData")) image = platform::Image::imageWithData(*png);
}

void FlurryAdImage::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt64ForKey(imageId, "imageId");
    coder.encodeInt32ForKey(width, "width");
    coder.encodeInt32ForKey(height, "height");
    coder.encodeObjectForKey(mimeFormat, "mimeFormat");
    coder.encodeInt32ForKey(imageDataSize, "imageDataSize");
    // Written only when set, so an absent fileName decodes back as absent.
    if (fileName) coder.encodeObjectForKey(*fileName, "fileName");
    if (image) {
        // The picture is stored as PNG whatever mimeFormat says; if no PNG bytes come back, the
        // key is left out and the decoded record has no picture.
        if (auto png = platform::ImagePNGRepresentation(*image)) coder.encodeObjectForKey(platform::Value(std::move(*png)), "imageData");
    }
}

VNX_REGISTER_ARCHIVABLE(FlurryAdImage, "FlurryAdImage");
