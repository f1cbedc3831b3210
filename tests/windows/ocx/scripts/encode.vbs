' MP3Encode of a real WAV file from a script. cscript runs no message loop,
' so the control's timer never ticks and no event arrives; the job itself
' runs on the engine's thread, so the script waits for the output file to
' appear and its size to settle (a bounded poll). Quits with 10 when the MP3
' was written, with the number of the failed check otherwise.
Option Explicit
Dim fso, c, folder, output, size, lastSize, steady, polls
Set fso = CreateObject("Scripting.FileSystemObject")
folder = WScript.Arguments(0)
output = folder & "\out.mp3"
Set c = CreateObject("VekMP3Encode100.VekEncode")
On Error Resume Next
c.MP3Encode folder & "\in.wav", output, 128, "joint", "normal", 0, 0
If Err.Number <> 0 Then WScript.Echo "MP3Encode: " & Err.Number & " " & Err.Description : WScript.Quit 1
On Error GoTo 0

' The job's last write is its VBR/info header: the size stays put after it.
lastSize = -1 : steady = 0 : polls = 0
Do While steady < 4 And polls < 240
  WaitSeconds 0.25
  polls = polls + 1
  size = -1
  If fso.FileExists(output) Then size = fso.GetFile(output).Size
  If size > 0 And size = lastSize Then steady = steady + 1 Else steady = 0
  lastSize = size
Loop
WScript.Echo "out.mp3: " & size & " bytes after " & polls & " polls"
If steady < 4 Then WScript.Quit 2
' 10 s of 44.1 kHz audio at 128 kbit/s is about 160 000 bytes.
If size < 150000 Or size > 175000 Then WScript.Quit 3
WScript.Quit 10

Sub WaitSeconds(seconds)
  Dim started
  started = Timer
  Do While Timer - started < seconds And Timer >= started
  Loop
End Sub
