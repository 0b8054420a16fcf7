# Turns apt's "deb" entries into "deb-src" entries of the same archives, so that source
# packages come from exactly where the system's binary packages come from. Reads
# one-line lists (FORMAT=list) or deb822 stanzas (FORMAT=deb822); prints the same format.
FORMAT == "list" {
  if ($1 == "deb") { sub(/^[ \t]*deb/, "deb-src"); print }
  next
}
# deb822: a stanza ends at a blank line; continuation lines start with a blank.
function flush() {
  if (stanza != "" && has_deb && !disabled) printf "Types: deb-src\n%s\n", stanza
  stanza = ""; has_deb = 0; disabled = 0
}
/^[ \t]*#/ { next }
/^[ \t]*$/ { flush(); next }
/^[ \t]/ { if (keep) stanza = stanza $0 "\n"; next }
{
  field = tolower($1)
  keep = 1
  if (field == "types:") {
    for (i = 2; i <= NF; i++) if ($i == "deb") has_deb = 1
    keep = 0
  } else if (field == "enabled:") {
    if (tolower($2) == "no") disabled = 1
    keep = 0
  }
  if (keep) stanza = stanza $0 "\n"
}
END { flush() }
