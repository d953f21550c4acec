// What start-up says about the show's two data files when they fail it.
//
// Policy: start-up never stops for its data (a picture that cannot be read
// stays empty and draws untextured; music that cannot play keeps every window
// of the schedule closed), and the archive reader and the picture loader say
// nothing on the console. So that a viewer in front of a dark screen learns
// why, start-up says it here: once per data file, one line on standard error
// naming the file, the reason and the folder it was looked for in (the
// working folder). Standard output, which carries the show's console lines,
// is not touched.
#pragma once

class MusicPlayer;

// Starts noting the archive reader's failed extractions (through its log
// listener; the log file is written as before). Call before the first picture
// is loaded.
void watchPictureLoads();

// Stops noting, and says in one line why pictures could not be read, if any
// could not: the archive's own trouble (missing, not a regular file, not an
// archive) or the first member that failed and how many did.
void reportPictureLoads();

// After the music was loaded: when it cannot play (its position reads
// negative), one line naming the file and the folder, and saying what that
// means: the scenes wait for the music, so the show stays dark and does not
// end by itself. The audio library's own line before it says why.
void reportMusic(const MusicPlayer &player, const char *fileName);
