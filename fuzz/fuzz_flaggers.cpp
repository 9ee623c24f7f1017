// The track's "flaggers" file (the starter, the lap board and the course
// marshals), read as the track loader reads it, with a course of 20 gates.
#include "fuzz_track.h"
#include "track/track_objects.h"

// seed: text:"[ 1 0 1 ] [ 3 0 1 ] 2.5 1.5 3\n@st0.png @st1.png @st2.png @st3.png @st4.png\n[ 4 1 4 ] 2 2 @lap1.png @lap2.png @lap3.png @lap4.png\n[ 2 0 6 ] 1 2 300 -5 3 -1 @flag.png @flag_alert.png\n[ 6 0 6 ] 1 2 0 1 2 19 @flag.png @flag_alert.png\n[ 7 0 7 ] 1 2 0 1 @flag.png @flag_alert.png\n"
// seed: text:"[ 1 0 1 ] [ 3 0 1 ] 2.5 1.5 3\n@trk/a @trk/a @trk/b @trk/a @trk/a\n[ 4 1 4 ] 2 2 @trk/a @trk/a @trk/a @trk/a\n[ 2 0 6 ] 1 2 0 1 2 3 @trk/a @trk/b\n" + data:images/rgb3x2.png + gen:z6

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_read_flaggers(fuzz_track_files("flaggers", data, size).c_str(), 20);
    fuzz_track_done();
    return 0;
}
