#pragma once
// Chord codes live with the song model, below the notation engine that spells
// notes by them.
#include "song/chord_codes.h"
