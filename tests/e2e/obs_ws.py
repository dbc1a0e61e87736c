"""A small obs-websocket 5 client (protocol rpcVersion 1, JSON, no authentication).

Built on Debian's python3-websocket (websocket-client). Only what the end-to-end
scenarios need: connect and identify, requests with their responses, and a wait
for frames of the host's video. Events are not subscribed to.
"""
import itertools
import json

import websocket

OP_HELLO, OP_IDENTIFY, OP_IDENTIFIED, OP_REQUEST, OP_RESPONSE = 0, 1, 2, 6, 7
OP_BATCH, OP_BATCH_RESPONSE = 8, 9
SERIAL_FRAME = 1


class RequestFailed(Exception):
    def __init__(self, request_type, status):
        super().__init__("%s failed: code %s %s" % (request_type, status.get("code"), status.get("comment", "")))
        self.status = status


class Client:
    def __init__(self, port, timeout=20.0):
        self._ids = itertools.count(1)
        self._ws = websocket.create_connection("ws://127.0.0.1:%d" % port, timeout=timeout,
                                               subprotocols=["obswebsocket.json"])
        hello = self._receive()
        if hello.get("op") != OP_HELLO:
            raise ConnectionError("no Hello from the server: %r" % hello)
        if "authentication" in hello.get("d", {}):
            raise ConnectionError("the server asks for authentication")
        self._send(OP_IDENTIFY, {"rpcVersion": 1, "eventSubscriptions": 0})
        identified = self._receive()
        if identified.get("op") != OP_IDENTIFIED:
            raise ConnectionError("not identified: %r" % identified)

    def _send(self, op, data):
        self._ws.send(json.dumps({"op": op, "d": data}))

    def _receive(self):
        return json.loads(self._ws.recv())

    def _exchange(self, op, data, reply_op):
        """Sends a message and returns the data of its reply, skipping others."""
        self._send(op, data)
        while True:
            message = self._receive()
            if message.get("op") == reply_op and message["d"].get("requestId") == data["requestId"]:
                return message["d"]

    def request(self, request_type, data=None, check=True):
        """Sends one request and returns its responseData ({} when none).

        Raises RequestFailed when the host reports a failure and check is true;
        otherwise returns (ok, responseData)."""
        request_id = str(next(self._ids))
        payload = {"requestType": request_type, "requestId": request_id}
        if data is not None:
            payload["requestData"] = data
        reply = self._exchange(OP_REQUEST, payload, OP_RESPONSE)
        status = reply.get("requestStatus", {})
        response = reply.get("responseData", {}) or {}
        if not check:
            return bool(status.get("result")), response
        if not status.get("result"):
            raise RequestFailed(request_type, status)
        return response

    def wait_frames(self, frames):
        """Returns once the host's graphics thread has ticked `frames` more
        frames (a batch of one Sleep, run frame by frame): a source's deferred
        update of settings sent before has then run."""
        request_id = "frames-%d" % next(self._ids)
        reply = self._exchange(OP_BATCH, {"requestId": request_id, "executionType": SERIAL_FRAME,
                                          "requests": [{"requestType": "Sleep", "requestData": {"sleepFrames": frames}}]},
                               OP_BATCH_RESPONSE)
        results = reply.get("results", [])
        if not results or not results[0].get("requestStatus", {}).get("result"):
            raise RequestFailed("Sleep", results[0].get("requestStatus", {}) if results else {})

    def close(self):
        try:
            self._ws.close()
        except (OSError, websocket.WebSocketException):
            pass
