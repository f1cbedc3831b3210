@echo off
rem Registers the ActiveX control zoraz3ada100s.ocx that lies beside this
rem script (run it from an administrator's command prompt). Arguments go to
rem regsvr32: /s registers silently. The control is 32-bit: on 64-bit
rem Windows the 32-bit regsvr32 of SysWOW64 registers it.
setlocal
set "REGSVR32=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" set "REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
"%REGSVR32%" %* "%~dp0zoraz3ada100s.ocx"
exit /b %ERRORLEVEL%
