#!/bin/sh
# The printer behind the tests' print servers: a CUPS backend (called with
# the job's id, user, title, copies, options and file, the box in
# DEVICE_URI=pagitor-test:BOX) and a command of ippeveprinter (called with
# the document, the box in PAGITOR_BOX, the job in IPP_JOB_ID and
# IPP_JOB_NAME, its attributes in IPP_ATTRIBUTE_NAME). It saves each
# document in its box as job-NNNNN.doc, with the job's name (.name) and
# options (.options: the backend's option argument, or ippeveprinter's IPP_
# variables a line each) beside it, after playing what the box's control
# files ask:
#   reasons  printer-state-reasons to report (one STATE: line)
#   hold     while it exists, keep the job processing (as a stuck printer)
#   exit     the exit status to end with, before saving anything
if [ $# -eq 0 ]; then
  echo 'direct pagitor-test "Unknown" "PAGITOR test printer"'
  exit 0
fi
if [ $# -ge 5 ]; then
  box=${DEVICE_URI#pagitor-test:}
  job=$1 title=$3 options=$5 document=${6:--}
else
  box=$PAGITOR_BOX
  job=${IPP_JOB_ID:-0} title=$IPP_JOB_NAME document=$1
  options=$(env | grep '^IPP_' | sort)
fi
[ -s "$box/reasons" ] && echo "STATE: +$(cat "$box/reasons")" >&2
waited=0
while [ -e "$box/hold" ] && [ $waited -lt 600 ] && [ -d "/proc/$PPID" ]; do
  sleep 0.1
  waited=$((waited + 1))
done
[ -s "$box/exit" ] && exit "$(cat "$box/exit")"
name=$(printf '%s/job-%05d' "$box" "$job")
cat "$document" > "$name.doc"
printf '%s' "$title" > "$name.name"
printf '%s\n' "$options" > "$name.options"
exit 0
