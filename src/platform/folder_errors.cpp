// The three kinds of a failed folder look or listing: the same errno values on
// every system (Windows turns its codes into these first).
#include <cerrno>

#include "platform/file_system.h"

namespace platform {

TFolderErrorKind FolderErrorKindOf(int error) {
  switch (error) {
    case 0:
      return TFolderErrorKind::fekNone;
    case ENOENT:
    case ENOTDIR:
      return TFolderErrorKind::fekMissing;
    case EACCES:
    case EPERM:
    case ENAMETOOLONG:
    case ELOOP:
      return TFolderErrorKind::fekOwn;
    default:
      return TFolderErrorKind::fekCard;
  }
}

}  // namespace platform
