' Created by ProgID like a script host does: the name, the tag methods with
' variables passed by reference, and their results. Quits with 10 when all
' hold, with the number of the first check that failed otherwise.
Option Explicit
Dim fso, c, folder, song, result
Dim track, title, artist, album, year, genre, comment
Dim f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, fields
Set fso = CreateObject("Scripting.FileSystemObject")
folder = WScript.Arguments(0)
song = folder & "\song.mp3"
fso.CreateTextFile(song, True).Write String(2048, "U")

On Error Resume Next
Set c = CreateObject("VekMP3Encode100.VekEncode")
If Err.Number <> 0 Then WScript.Echo "CreateObject: " & Err.Description : WScript.Quit 1
On Error GoTo 0

WScript.Echo "ControlName = " & c.ControlName()
If c.ControlName() <> "Vek MP3 Encoder OCX 1.0.0" Then WScript.Quit 2

result = c.Write_ID3_v1_tag(song, 3, "Title", "Artist", "Album", "2001", 17, "Comment")
WScript.Echo "Write_ID3_v1_tag = " & result
If result <> 0 Then WScript.Quit 3

track = 0 : genre = 0 : title = "" : artist = "" : album = "" : year = "" : comment = ""
result = c.Read_ID3_v1_tag(song, track, title, artist, album, year, genre, comment)
WScript.Echo "Read_ID3_v1_tag = " & result & ": " & track & "|" & title & "|" & artist & "|" & album & "|" & _
  year & "|" & genre & "|" & comment
If result <> 0 Or track <> 3 Or title <> "Title" Or artist <> "Artist" Or album <> "Album" Or year <> "2001" _
  Or genre <> 17 Or comment <> "Comment" Then WScript.Quit 4

result = c.Write_ID3_v2_tag(song, "1", "T2", "A2", "B2", "1999", "Rock", "C2", "E2", "http://u", "(c)", "O2", "K2")
WScript.Echo "Write_ID3_v2_tag = " & result
If result <> 0 Then WScript.Quit 5

f1 = "old" : f2 = "old" : f3 = "old" : f4 = "old" : f5 = "old" : f6 = "old"
f7 = "old" : f8 = "old" : f9 = "old" : f10 = "old" : f11 = "old" : f12 = "old"
result = c.Read_ID3_v2_tag(song, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12)
' Wine's VBScript has no Join.
fields = f1 & "|" & f2 & "|" & f3 & "|" & f4 & "|" & f5 & "|" & f6 & "|" & f7 & "|" & f8 & "|" & f9 & "|" & _
  f10 & "|" & f11 & "|" & f12
WScript.Echo "Read_ID3_v2_tag = " & result & ": " & fields
If result <> 0 Or fields <> "1|T2|A2|B2|1999|Rock|C2|E2|http://u|(c)|O2|K2" Then WScript.Quit 6

result = c.Remove_ID3V1_tag(song) + c.Remove_ID3V2_tag(song)
WScript.Echo "Remove_ID3V1_tag + Remove_ID3V2_tag = " & result
If result <> 0 Then WScript.Quit 7

title = "kept"
result = c.Read_ID3_v1_tag(song, track, title, artist, album, year, genre, comment)
WScript.Echo "Read_ID3_v1_tag after removal = " & result & ", Title = " & title
If result = 0 Or title <> "kept" Then WScript.Quit 8
WScript.Quit 10
