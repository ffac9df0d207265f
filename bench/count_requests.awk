# Counts, from an strace log of one run (strace -e trace=openat,read,pread64,close),
# the opens of MP3 files and the read requests made on them, per MP3 file; with
# -v ext=m4a those of the .m4a files.
BEGIN { if (ext == "") ext = "mp3" }
/^openat\(/ {
  path = ""
  if (match($0, /"[^"]*"/)) path = substr($0, RSTART + 1, RLENGTH - 2)
  if (match($0, /= [0-9]+$/) && tolower(path) ~ ("\\." ext "$")) {
    fd = substr($0, RSTART + 2) + 0
    open_fd[fd] = 1
    opens++
    seen[path] = 1
  }
  next
}
/^(read|pread64)\(/ {
  split($0, parts, /[(,]/)
  if ((parts[2] + 0) in open_fd) reads++
  next
}
/^close\(/ {
  split($0, parts, /[()]/)
  delete open_fd[parts[2] + 0]
}
END {
  files = 0
  for (p in seen) files++
  if (files == 0) files = 1
  kind = toupper(ext)
  printf "%d %s files: %.2f opens and %.2f read requests per %s file\n", files, kind, opens / files, reads / files, kind
}
