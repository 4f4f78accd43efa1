// Files of the operating system read and written through buffered streams.
#pragma once

#include <cstdio>
#include <string>

#include "util/file/file.h"

namespace Tarnwick::Util {

class cFileStdio : public cFile {
 public:
  // Opens the name for reading at position 0; raises cFileException (0, 0)
  // when it cannot be opened (a folder cannot).
  static cRefPtr<cFileStdio> create(const char* name);
  ~cFileStdio() override;

  const std::string& name() const { return name_; }

  // The same name opened anew at position 0; null when that fails.
  // The typed transfers stay visible beside the raw ones.
  using cFile::read;
  using cFile::write;

  cRefPtr<cFile> clone() override;
  unsigned read(void* dst, unsigned n) override;
  bool write(const void* src, unsigned n) override;
  bool seek(int offset, int whence) override;
  bool flush() override;
  unsigned tell() override;
  unsigned size() override;
  bool eof() override;

 protected:
  cFileStdio(std::string name, std::FILE* file) noexcept;

  std::string name_;
  std::FILE* file_;
};

class cFileStdioWriteable : public cFileStdio {
 public:
  // Creates the file, or empties an existing one; raises cFileException
  // (0, 0) when it cannot. The file can be read back as well.
  static cRefPtr<cFileStdioWriteable> create(const char* name);
  // Creates the file, for its owner alone, only when nothing holds the name
  // (a link included, which is not followed); raises cFileException (0, 0)
  // otherwise.
  static cRefPtr<cFileStdioWriteable> createNew(const char* name);

  // Refused (null): opening the name for writing again would empty it.
  using cFile::read;
  using cFile::write;

  cRefPtr<cFile> clone() override;
  unsigned read(void* dst, unsigned n) override;
  bool write(const void* src, unsigned n) override;

 private:
  cFileStdioWriteable(std::string name, std::FILE* file) noexcept;

  // The stream must be flushed or positioned between a write and a read.
  bool lastWrite_ = true;
};

}  // namespace Tarnwick::Util
