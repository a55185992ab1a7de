#include "core/service_support.hpp"

#include "core/base64.hpp"
#include "drovika/platform/arguments.hpp"

namespace drovika::platform {

void reject_unsupported(Invocation& invocation) {
  invocation.reject("Command " + invocation.command() + " is not supported by this shell");
}

void answer(Invocation& invocation, const Status& status) {
  if (status) {
    invocation.resolve(nullptr);
  } else {
    invocation.reject(status.error().message);
  }
}

Result<RgbaImage> image_argument(const Invocation& invocation, const ImageDecoder& decode) {
  const Arguments arguments(invocation);
  auto text = arguments.text("bytes");
  if (!text) return text.error();
  auto bytes = base64_decode(*text);
  if (!bytes || bytes->empty()) {
    return arguments.invalid("bytes", "expected the image file as base64 text");
  }
  if (!decode) return Error{"images are not supported by this shell"};
  auto image = decode(*bytes);
  if (!image)
    return Error{"invalid image for command `" + invocation.command() +
                 "`: " + image.error().message};
  return image;
}

}  // namespace drovika::platform
