#pragma once
// The program's sound events by the numbers the sound table gives them.

enum class SoundEvent {
    PhoneIn = 1,   // ringing, on the ring device
    PhoneOut = 2,  // ring-back
    PhoneHang = 3, // hang-up
    PhoneBusy = 4, // busy and refused calls
    Status = 5,    // a contact came online
    Message = 6,   // a new one-to-one chat line
    NewEmail = 7,
    Key0 = 8, // keys 0..9 are 8..17
    Key9 = 17,
    KeyStar = 18,
    KeyHash = 19,
    DialTone = 20,
    ConnectionState = 30, // the desktop's own notice sound
};

// The key sound of a dial-pad digit 0..9.
constexpr SoundEvent KeySound(int digit) { return static_cast<SoundEvent>(static_cast<int>(SoundEvent::Key0) + digit); }
