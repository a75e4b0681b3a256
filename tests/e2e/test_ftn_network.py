"""Two boards as two nodes of a network on 127.0.0.1, with dcmail and crashmail as each board's mail
processor and Debian's binkd as the mailer between them: mail goes over, the reply comes back, a
cycle with nothing new moves nothing, a packet delivered twice is stored once, and a thousand
messages arrive in the order they were written."""
import os
import shutil
import tempfile
import unittest

from dravelon import ftn_network
from dravelon.messages import Message

WHY_NOT = ftn_network.available()


@unittest.skipIf(WHY_NOT, WHY_NOT)
class NetworkTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.net = ftn_network.Network(self.tmp.name)
        self.net.__enter__()
        self.addCleanup(self.tmp.cleanup)
        self.addCleanup(self.net.close)
        self.a, self.b = self.net.a, self.net.b

    def exchange(self, sender, receiver):
        """A cycle on the sender, its mail delivered, a cycle on the receiver; the packets sent, each
        kept in the scratch folder as it was sent."""
        sender.cycle()
        for path in sender.waiting():
            if path.endswith(".pkt"):
                shutil.copyfile(path, os.path.join(self.tmp.name, os.path.basename(path)))
        sent = sender.send() if sender.waiting() else []
        receiver.cycle()
        return sent

    def resend(self, name):
        """The packet once more in the sender's outbound, delivered and tossed."""
        packet = os.path.join(self.a.ftn, "packets", name)
        shutil.copyfile(os.path.join(self.tmp.name, name), packet)
        with open(os.path.join(self.a.ftn, "outbound", "00fa0001.flo"), "a") as f:
            f.write("^%s\n" % packet)
        self.a.send()
        self.b.cycle()

    def test_mail_over_and_back_then_nothing_and_a_second_delivery_stored_once(self):
        lines = ["Hello from Harbor, \x82t\xe9 with CP437 \x81 bytes",
                 "A long line that d_echo wraps at the width of the board's editor when it is exported, " * 2,
                 "", "Last line"]
        self.a.post([Message("Dee Dunn", "All", "Hello network", lines=lines)])
        sent = self.exchange(self.a, self.b)
        self.assertEqual(len(sent), 1, sent)
        arrived = self.b.messages()
        self.assertEqual(len(arrived), 1, arrived)
        sender, to, subject, body = arrived[0]
        self.assertEqual((sender, to, subject), (b"DEE DUNN", b"ALL", b"Hello network"))
        # d_echo's export opens with an empty line before its PID line, and wraps the long line
        self.assertEqual(body[:2], [b"", lines[0].encode("latin-1")])
        self.assertEqual(b" ".join(body[2:-3]).split(), lines[1].encode().split())
        self.assertTrue(all(len(line) <= 79 for line in body))
        self.assertEqual(body[-4:], [b"", b"Last line ", b"--- D_Echo 1.90", b" * Origin: Harbor BBS (2:250/12)"])
        self.assertEqual(self.b.waiting(), [])

        self.b.post([Message("Carl Cole", "Dee Dunn", "Re: Hello network", lines=["Hello back from Far Point"])])
        self.assertEqual(len(self.exchange(self.b, self.a)), 1)
        self.assertEqual(self.a.messages()[1:], [(b"CARL COLE", b"DEE DUNN", b"Re: Hello network",
                                                  [b"", b"Hello back from Far Point ", b"--- D_Echo 1.90",
                                                   b" * Origin: Far Point BBS (2:250/1)"])])

        # a cycle with nothing new moves nothing, either way
        before = (self.a.messages(), self.b.messages())
        self.assertEqual(self.exchange(self.a, self.b) + self.exchange(self.b, self.a), [])
        self.assertEqual((self.a.messages(), self.b.messages()), before)

        # the first packet sent once more, as after a session cut short: crashmail's dupe check keeps it out
        self.resend(sent[0])
        self.assertEqual((self.a.messages(), self.b.messages()), before)
        self.assertEqual(len([n for n in os.listdir(os.path.join(self.b.ftn, "bad")) if n.lower().endswith(".msg")]),
                         1)

    def test_a_thousand_messages_arrive_in_order(self):
        count = 1000
        self.a.post([Message("Writer %d" % (k % 7), "All", "Topic %04d" % k, lines=["Message %d of %d" % (k, count)])
                     for k in range(count)])
        self.exchange(self.a, self.b)
        arrived = self.b.messages()
        self.assertEqual([m[2] for m in arrived], [b"Topic %04d" % k for k in range(count)])
        self.assertEqual([m[3][1] for m in arrived], [b"Message %d of %d " % (k, count) for k in range(count)])


if __name__ == "__main__":
    unittest.main()
