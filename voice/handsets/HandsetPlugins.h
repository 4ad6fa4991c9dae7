#pragma once
/* The C interfaces a handset plug-in in the program folder implements. None is shipped;
 * a maker's driver is wrapped in one of these to make its handset work:
 *
 *   handset_ylu.so    int YL_DeviceIoControl(uint32_t code, void *buffer, uint32_t length,
 *                                            void *out, uint32_t outLength);
 *                     code 0 registers the notice callback: buffer points to a
 *                     ZelvoYlRegistration. code 0xFFFF closes. Other codes are display
 *                     and ring controls (4097 idle, 4099 incoming caller, 4100 outgoing,
 *                     4102 talking, 4104 ring with one byte, 260 number, 4114, 4115).
 *                     Notices: (1, text) opened, (10, text) number, (11, key), (12) yes,
 *                     (13) no, (14), (15), (-1, error). A text is valid only during the
 *                     call.
 *   handset_k10xx.so  int OpenHid(ZelvoHidCallback callback, void *context, int param);
 *                     0 is success. void CloseHid(void). Notices (0x07E9, key) and
 *                     (0x07EA, any).
 *   handset_usbphone.so
 *                     int UsbPhone_GetDeviceCount(void);
 *                     int UsbPhone_GetDeviceId(int item, char *id, int size); item from 1
 *                     int UsbPhone_OpenDevice(const char *id, const ZelvoUsbPhoneEvents *events);
 *                     int UsbPhone_SetState(int state, int action);
 *                     0 is success for each. void UsbPhone_CloseDevice(void).
 *
 * Callbacks may come from any thread of the plug-in; they must not come after the close
 * call has returned. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ZelvoYlCallback)(void *context, int32_t wparam, intptr_t lparam);
typedef struct {
    ZelvoYlCallback callback;
    void *context;
} ZelvoYlRegistration;
typedef int (*ZelvoYlDeviceIoControl)(uint32_t code, void *buffer, uint32_t length, void *out, uint32_t outLength);

typedef void (*ZelvoHidCallback)(void *context, int32_t message, int32_t wparam);
typedef int (*ZelvoOpenHid)(ZelvoHidCallback callback, void *context, int param);
typedef void (*ZelvoCloseHid)(void);

typedef struct {
    void *context;
    void (*hook)(void *context, int32_t hook);
    void (*dtmf)(void *context, int32_t key, int32_t state);
    void (*func)(void *context, int32_t func, int32_t state);
} ZelvoUsbPhoneEvents;

#ifdef __cplusplus
}
#endif
