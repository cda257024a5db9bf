#!/bin/sh
# Prints a cheat list of GAMES games (manygames_list.sh GAMES [B]) with the
# shapes that the many-games recipes must get right: CR LF line ends, names
# with spaces, every third game's section repeated further down, every fourth
# header with leading colons, and a section in capitals that no run may take.
# Each entry's description names its game (g<N>), so that the expected code
# lines can be counted apart: 1 for A and 2 for each of the B entries of a
# game (1 unless told), 1 more for each repeat (" again").
set -eu
games=$1
entries=${2:-1}
i=1
while [ "$i" -le "$games" ]; do
  case $((i % 4)) in
  0) printf '[::game %d:Title %d]\r\n' "$i" "$i" ;;
  *) printf '[game %d:Title %d]\r\n' "$i" "$i" ;;
  esac
  printf 'A=%X:%02X:00:0:g%d first\r\n' "$((4096 + i))" "$((i % 256))" "$i"
  b=0
  while [ "$b" -lt "$entries" ]; do
    printf 'B=%X:1234:00:1:g%d second\r\n' "$((8192 + i + b))" "$i"
    b=$((b + 1))
  done
  if [ $((i % 3)) -eq 0 ] && [ "$i" -gt 1 ]; then
    printf '[game %d:Again]\r\nC=10:5:00:0:g%d again\r\n' "$((i - 1))" "$((i - 1))"
  fi
  if [ "$i" -eq 2 ]; then
    printf '[Capital Game:Never]\r\nD=20:6:00:0:never\r\n'
  fi
  i=$((i + 1))
done
