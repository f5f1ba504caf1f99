// 7-Zip's COM-style coder interfaces need the OLE part of windows.h.
#undef WIN32_LEAN_AND_MEAN
// The identifiers of those interfaces are defined here, the one place in the
// program that includes their headers.
#include "Common/MyInitGuid.h"

#include "media/deflate_bzip2.h"

#include <algorithm>
#include <exception>

#include "7zip/Compress/BZip2Decoder.h"
#include "7zip/Compress/DeflateDecoder.h"
#include "media/archive_error.h"

namespace zx::media {
namespace {

// The decoders pull their input through this stream. They cannot pass C++
// exceptions (they turn every one into "data error"), so a failure of the
// source is kept here and rethrown to the reader.
class SourceStream final : public ISequentialInStream, public CMyUnknownImp {
  Z7_COM_UNKNOWN_IMP_0
  Z7_IFACE_COM7_IMP(ISequentialInStream)

 public:
  explicit SourceStream(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  void rethrow_failure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::unique_ptr<ByteSource> source_;
  std::exception_ptr failure_;
};

Z7_COM7F_IMF(SourceStream::Read(void* data, UInt32 size, UInt32* processed)) {
  if (processed) *processed = 0;
  try {
    const std::size_t got = source_->read(static_cast<std::uint8_t*>(data), size);
    if (processed) *processed = static_cast<UInt32>(got);
    return S_OK;
  } catch (...) {
    failure_ = std::current_exception();
    return E_FAIL;
  }
}

class StreamCoder final : public ByteSource {
 public:
  StreamCoder(StreamMethod method, std::unique_ptr<ByteSource> input, std::uint64_t unpack_size)
      : left_(unpack_size) {
    input_ = new SourceStream(std::move(input));
    input_ref_ = input_;
    ICompressSetInStream* set_input = nullptr;
    ICompressSetOutStreamSize* set_size = nullptr;
    if (method == StreamMethod::bzip2) {
      auto* decoder = new NCompress::NBZip2::CDecoder;
      decoder_ = decoder;
      set_input = decoder;
      set_size = decoder;
    } else {
      auto* decoder = new NCompress::NDeflate::NDecoder::CCoder(method == StreamMethod::deflate64);
      decoder_ = decoder;
      set_input = decoder;
      set_size = decoder;
      // As 7-Zip does for a complete folder: the stream must end (with its
      // final block) exactly where the unpacked size does.
      static_cast<ICompressSetFinishMode*>(decoder)->SetFinishMode(1);
    }
    check(set_input->SetInStream(input_));
    check(set_size->SetOutStreamSize(&unpack_size));
  }

  std::size_t read(std::uint8_t* out, std::size_t size) override {
    if (left_ == 0 || size == 0) return 0;
    // Read() counts in 32 bits.
    const UInt32 want = static_cast<UInt32>(std::min<std::uint64_t>({size, left_, std::uint64_t{1} << 30}));
    UInt32 got = 0;
    const HRESULT result = decoder_->Read(out, want, &got);
    check(result);
    if (got == 0) throw ArchiveError(ARCHIVE_ERROR_DATA, "compressed stream ends early");
    left_ -= got;
    return got;
  }

 private:
  void check(HRESULT result) const {
    input_->rethrow_failure();
    if (result == S_OK) return;
    if (result == E_OUTOFMEMORY) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "out of memory for the decoder");
    throw ArchiveError(ARCHIVE_ERROR_DATA, "compressed data error");
  }

  SourceStream* input_;
  CMyComPtr<ISequentialInStream> input_ref_;
  CMyComPtr<ISequentialInStream> decoder_;
  std::uint64_t left_;
};

}  // namespace

std::unique_ptr<ByteSource> make_stream_coder(StreamMethod method, std::unique_ptr<ByteSource> input,
                                              std::uint64_t unpack_size) {
  return std::make_unique<StreamCoder>(method, std::move(input), unpack_size);
}

}  // namespace zx::media
