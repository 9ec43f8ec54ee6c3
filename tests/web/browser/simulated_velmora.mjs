// The computer as Chromium's Bluetooth emulation plays it: a peripheral that offers
// Velmora's service with its packet and notify characteristics, answers every GATT
// operation with success and keeps each write as it arrived.

import {
  NOTIFY_CHARACTERISTIC_UUID,
  PACKET_CHARACTERISTIC_UUID,
  SERVICE_UUID,
} from '../../../web/packets.js';

// Where a central turns a characteristic's notifications on and off.
const CLIENT_CONFIGURATION_UUID = '00002902-0000-1000-8000-00805f9b34fb';

export async function simulateVelmora(devtools, { address = '0B:AD:C0:FF:EE:01', name = 'Workstation' } = {}) {
  const writes = [];
  const operations = [];
  let packetId;
  let notifyId;

  devtools.on('BluetoothEmulation.gattOperationReceived', (event) => {
    operations.push(event.type);
    devtools.send('BluetoothEmulation.simulateGATTOperationResponse', { address, type: event.type, code: 0 });
  });
  devtools.on('BluetoothEmulation.characteristicOperationReceived', (event) => {
    if (event.type === 'write' && event.characteristicId === packetId) {
      writes.push({ bytes: Uint8Array.from(Buffer.from(event.data, 'base64')), writeType: event.writeType });
    } else {
      operations.push(`${event.type}${event.characteristicId === notifyId ? ' notify' : ''}`);
    }
    devtools.send('BluetoothEmulation.simulateCharacteristicOperationResponse',
      { characteristicId: event.characteristicId, type: event.type, code: 0 });
  });

  await devtools.send('BluetoothEmulation.enable', { state: 'powered-on', leSupported: true });
  await devtools.send('BluetoothEmulation.simulatePreconnectedPeripheral',
    { address, name, manufacturerData: [], knownServiceUuids: [SERVICE_UUID] });
  // The emulation forgets a peripheral's services when its link drops: they are offered
  // again, as a computer does when the phone reconnects.
  async function offerService() {
    const { serviceId } = await devtools.send('BluetoothEmulation.addService', { address, serviceUuid: SERVICE_UUID });
    ({ characteristicId: packetId } = await devtools.send('BluetoothEmulation.addCharacteristic', {
      serviceId, characteristicUuid: PACKET_CHARACTERISTIC_UUID, properties: { write: true, writeWithoutResponse: true },
    }));
    ({ characteristicId: notifyId } = await devtools.send('BluetoothEmulation.addCharacteristic',
      { serviceId, characteristicUuid: NOTIFY_CHARACTERISTIC_UUID, properties: { notify: true } }));
    await devtools.send('BluetoothEmulation.addDescriptor',
      { characteristicId: notifyId, descriptorUuid: CLIENT_CONFIGURATION_UUID });
  }
  await offerService();

  return {
    address,
    name,
    // Every write to the packet characteristic, in order: { bytes, writeType }.
    writes,
    // Connections, discoveries and subscriptions, in order.
    operations,
    async dropLink() {
      await devtools.send('BluetoothEmulation.simulateGATTDisconnection', { address });
      await offerService();
    },
  };
}
