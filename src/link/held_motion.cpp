#include "link/held_motion.h"

void press_arrow(LinkMotion& m, uint64_t client, char direction, bool pressed) {
    const bool alt = direction == 'n' || direction == 's';
    if (!alt && direction != 'e' && direction != 'w') return;
    int& axis = alt ? m.alt : m.az;
    uint64_t& owner = alt ? m.alt_owner : m.az_owner;
    // North is up; west turns the azimuth as the pan's Right key does (the
    // azimuth from north through east grows: towards the west as you face
    // south), east as Left.
    const int sign = direction == 'n' || direction == 'w' ? 1 : -1;
    if (pressed) {
        axis = sign;
        owner = client;
    } else if (axis == sign) {
        axis = 0;
        owner = 0;
    }
}

void release_client(LinkMotion& m, uint64_t client) {
    if (client == 0) return;
    if (m.alt_owner == client) {
        m.alt = 0;
        m.alt_owner = 0;
    }
    if (m.az_owner == client) {
        m.az = 0;
        m.az_owner = 0;
    }
}
