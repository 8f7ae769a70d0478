<?xml version="1.0"?>
<program>
  <uses unit="helpers.pas">
    <program>
      <const pos="1:7">
        <ident text="Helper" pos="1:13"/>
        <expr pos="1:16" pos1="1:17">
          <number text="1" pos="1:17"/>
        </expr>
      </const>
      <compoundstmt pos="2:1"/>
      <types/>
    </program>
  </uses>
  <const pos="4:3">
    <ident text="Max" pos="4:6"/>
    <expr pos="4:9" pos1="4:11">
      <number text="10" pos="4:11"/>
    </expr>
  </const>
  <const pos="5:3">
    <ident text="Name" pos="5:7"/>
    <expr pos="5:10" pos1="5:26">
      <string text="'it's'" pos="5:17"/>
      <op text="+" pos="5:19"/>
      <string text="'&#13;&#10;'" pos="5:26"/>
    </expr>
  </const>
  <var pos="7:3">
    <ident text="i" pos="7:4"/>
    <ident text="j" pos="7:7"/>
    <type text="Integer" pos="7:16"/>
  </var>
  <var pos="8:3">
    <ident text="s" pos="8:4"/>
    <type text="String" pos="8:12"/>
    <init pos="8:13">
      <expr pos="8:15" pos1="8:18">
        <string text="'x'" pos="8:18"/>
      </expr>
    </init>
  </var>
  <var pos="9:3">
    <ident text="a" pos="9:4"/>
    <array pos="9:6">
      <dim pos="9:12">
        <expr pos="9:12" pos1="9:13">
          <number text="5" pos="9:13"/>
        </expr>
      </dim>
    </array>
    <type text="Integer" pos="9:25"/>
  </var>
  <var pos="10:3">
    <ident text="m" pos="10:4"/>
    <array pos="10:6">
      <dim pos="10:12">
        <expr pos="10:12" pos1="10:13">
          <number text="1" pos="10:13"/>
        </expr>
        <expr pos="10:15" pos1="10:16">
          <number text="3" pos="10:16"/>
        </expr>
      </dim>
      <dim pos="10:18">
        <expr pos="10:18" pos1="10:19">
          <number text="0" pos="10:19"/>
        </expr>
        <expr pos="10:21" pos1="10:22">
          <number text="2" pos="10:22"/>
        </expr>
      </dim>
    </array>
    <type text="Integer" pos="10:34"/>
  </var>
  <var pos="11:3">
    <ident text="v" pos="11:4"/>
    <type text="Variant" pos="11:13"/>
  </var>
  <procedure pos="13:1">
    <name text="Show" pos="13:15"/>
    <parameters pos="13:15">
      <var pos="13:22">
        <ident text="Text" pos="13:26"/>
        <type text="String" pos="13:34"/>
      </var>
      <varparams pos="13:36"/>
      <var pos="13:40">
        <ident text="Count" pos="13:45"/>
        <type text="Integer" pos="13:54"/>
      </var>
    </parameters>
    <compoundstmt pos="14:1">
      <assignstmt pos="15:3">
        <dsgn pos="15:3">
          <node text="Count" pos="15:8"/>
        </dsgn>
        <expr pos="15:12" pos1="15:21">
          <dsgn pos="15:12">
            <node text="Count" pos="15:17"/>
          </dsgn>
          <op text="+" pos="15:19"/>
          <number text="1" pos="15:21"/>
        </expr>
      </assignstmt>
    </compoundstmt>
  </procedure>
  <function pos="18:1">
    <name text="Twice" pos="18:15"/>
    <parameters pos="18:15">
      <var pos="18:16">
        <ident text="N" pos="18:17"/>
        <type text="Integer" pos="18:26"/>
      </var>
    </parameters>
    <type text="Integer" pos="18:36"/>
    <var pos="19:5">
      <ident text="t" pos="19:6"/>
      <type text="Integer" pos="19:15"/>
    </var>
    <compoundstmt pos="20:1">
      <assignstmt pos="21:3">
        <dsgn pos="21:3">
          <node text="t" pos="21:4"/>
        </dsgn>
        <expr pos="21:8" pos1="21:13">
          <dsgn pos="21:8">
            <node text="N" pos="21:9"/>
          </dsgn>
          <op text="*" pos="21:11"/>
          <number text="2" pos="21:13"/>
        </expr>
      </assignstmt>
      <assignstmt pos="22:3">
        <dsgn pos="22:3">
          <node text="Result" pos="22:9"/>
        </dsgn>
        <expr pos="22:13" pos1="22:14">
          <dsgn pos="22:13">
            <node text="t" pos="22:14"/>
          </dsgn>
        </expr>
      </assignstmt>
    </compoundstmt>
  </function>
  <compoundstmt pos="25:1">
    <assignstmt pos="26:3">
      <dsgn pos="26:3">
        <node text="i" pos="26:4"/>
      </dsgn>
      <expr pos="26:8" pos1="26:47">
        <op text="unminus" pos="26:9"/>
        <number text="1" pos="26:10"/>
        <op text="+" pos="26:12"/>
        <number text="2" pos="26:14"/>
        <op text="*" pos="26:16"/>
        <number text="3" pos="26:18"/>
        <op text="div" pos="26:22"/>
        <number text="4" pos="26:24"/>
        <op text="mod" pos="26:28"/>
        <number text="5" pos="26:30"/>
        <op text="-" pos="26:32"/>
        <op text="(" pos="26:34"/>
        <expr pos="26:34" pos1="26:40">
          <number text="6" pos="26:35"/>
          <op text="or" pos="26:38"/>
          <number text="7" pos="26:40"/>
        </expr>
        <op text=")" pos="26:41"/>
        <op text="xor" pos="26:45"/>
        <number text="8" pos="26:47"/>
      </expr>
    </assignstmt>
    <assignstmt pos="27:3">
      <dsgn pos="27:3">
        <node text="j" pos="27:4"/>
      </dsgn>
      <expr pos="27:8" pos1="27:33">
        <number text="1" pos="27:9"/>
        <op text="shl" pos="27:13"/>
        <number text="2" pos="27:15"/>
        <op text="shr" pos="27:19"/>
        <number text="1" pos="27:21"/>
        <op text="and" pos="27:25"/>
        <number text="$FF" pos="27:29"/>
        <op text="/" pos="27:31"/>
        <number text="2" pos="27:33"/>
      </expr>
    </assignstmt>
    <ifstmt pos="28:3">
      <expr pos="28:6" pos1="28:43">
        <op text="(" pos="28:7"/>
        <expr pos="28:7" pos1="28:13">
          <dsgn pos="28:7">
            <node text="i" pos="28:8"/>
          </dsgn>
          <op text="&#62;=" pos="28:11"/>
          <number text="1" pos="28:13"/>
        </expr>
        <op text=")" pos="28:14"/>
        <op text="and" pos="28:18"/>
        <op text="(" pos="28:20"/>
        <expr pos="28:20" pos1="28:26">
          <dsgn pos="28:20">
            <node text="j" pos="28:21"/>
          </dsgn>
          <op text="&#60;=" pos="28:24"/>
          <number text="2" pos="28:26"/>
        </expr>
        <op text=")" pos="28:27"/>
        <op text="or" pos="28:30"/>
        <op text="not" pos="28:34"/>
        <op text="(" pos="28:36"/>
        <expr pos="28:36" pos1="28:42">
          <dsgn pos="28:36">
            <node text="i" pos="28:37"/>
          </dsgn>
          <op text="&#60;&#62;" pos="28:40"/>
          <dsgn pos="28:41">
            <node text="j" pos="28:42"/>
          </dsgn>
        </expr>
        <op text=")" pos="28:43"/>
      </expr>
      <thenstmt pos="29:5">
        <callstmt pos="29:5">
          <dsgn pos="29:5">
            <node text="Show" pos="29:9"/>
            <expr pos="29:10" pos1="29:13">
              <string text="'a'" pos="29:13"/>
            </expr>
            <expr pos="29:15" pos1="29:16">
              <dsgn pos="29:15">
                <node text="i" pos="29:16"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="31:3">
        <compoundstmt pos="31:3">
          <assignstmt pos="32:5">
            <dsgn pos="32:5">
              <node text="i" pos="32:6"/>
            </dsgn>
            <expr pos="32:10" pos1="32:18">
              <dsgn pos="32:10">
                <node text="Twice" pos="32:15"/>
                <expr pos="32:16" pos1="32:17">
                  <dsgn pos="32:16">
                    <node text="i" pos="32:17"/>
                  </dsgn>
                </expr>
              </dsgn>
            </expr>
          </assignstmt>
          <assignstmt pos="33:5">
            <dsgn pos="33:5">
              <node text="v" pos="33:6"/>
            </dsgn>
            <expr pos="33:10" pos1="33:22">
              <set pos="33:11">
                <expr pos="33:11" pos1="33:12">
                  <number text="1" pos="33:12"/>
                </expr>
                <expr pos="33:14" pos1="33:15">
                  <number text="3" pos="33:15"/>
                </expr>
                <range text="." pos="33:16"/>
                <expr pos="33:17" pos1="33:18">
                  <number text="5" pos="33:18"/>
                </expr>
                <expr pos="33:20" pos1="33:21">
                  <dsgn pos="33:20">
                    <node text="i" pos="33:21"/>
                  </dsgn>
                </expr>
              </set>
            </expr>
          </assignstmt>
        </compoundstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="35:3">
      <expr pos="35:8" pos1="35:9">
        <dsgn pos="35:8">
          <node text="i" pos="35:9"/>
        </dsgn>
      </expr>
      <caseselector pos="36:5">
        <set pos="36:5">
          <expr pos="36:5" pos1="36:6">
            <number text="1" pos="36:6"/>
          </expr>
          <expr pos="36:8" pos1="36:9">
            <number text="2" pos="36:9"/>
          </expr>
        </set>
        <assignstmt pos="36:11">
          <dsgn pos="36:11">
            <node text="j" pos="36:12"/>
          </dsgn>
          <expr pos="36:16" pos1="36:17">
            <number text="0" pos="36:17"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="37:5">
        <set pos="37:5">
          <expr pos="37:5" pos1="37:6">
            <number text="3" pos="37:6"/>
          </expr>
          <range text="." pos="37:7"/>
          <expr pos="37:8" pos1="37:9">
            <number text="5" pos="37:9"/>
          </expr>
        </set>
        <compoundstmt pos="37:11">
          <assignstmt pos="37:17">
            <dsgn pos="37:17">
              <node text="j" pos="37:18"/>
            </dsgn>
            <expr pos="37:22" pos1="37:23">
              <number text="1" pos="37:23"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <assignstmt pos="39:5">
        <dsgn pos="39:5">
          <node text="j" pos="39:6"/>
        </dsgn>
        <expr pos="39:10" pos1="39:11">
          <number text="2" pos="39:11"/>
        </expr>
      </assignstmt>
    </casestmt>
    <forstmt pos="41:3">
      <ident text="i" pos="41:8"/>
      <expr pos="41:12" pos1="41:13">
        <number text="0" pos="41:13"/>
      </expr>
      <expr pos="41:17" pos1="41:20">
        <dsgn pos="41:17">
          <node text="Max" pos="41:20"/>
        </dsgn>
      </expr>
      <callstmt pos="41:24">
        <dsgn pos="41:24">
          <node text="Inc" pos="41:27"/>
          <expr pos="41:28" pos1="41:29">
            <dsgn pos="41:28">
              <node text="j" pos="41:29"/>
            </dsgn>
          </expr>
        </dsgn>
      </callstmt>
    </forstmt>
    <forstmt pos="42:3">
      <ident text="i" pos="42:8"/>
      <expr pos="42:12" pos1="42:15">
        <dsgn pos="42:12">
          <node text="Max" pos="42:15"/>
        </dsgn>
      </expr>
      <downto text="downto" pos="42:22"/>
      <expr pos="42:23" pos1="42:24">
        <number text="0" pos="42:24"/>
      </expr>
      <ifstmt pos="43:5">
        <expr pos="43:8" pos1="43:19">
          <dsgn pos="43:8">
            <node text="i" pos="43:9"/>
          </dsgn>
          <op text="in" pos="43:12"/>
          <set pos="43:14">
            <expr pos="43:14" pos1="43:15">
              <number text="1" pos="43:15"/>
            </expr>
            <range text="." pos="43:16"/>
            <expr pos="43:17" pos1="43:18">
              <number text="3" pos="43:18"/>
            </expr>
          </set>
        </expr>
        <thenstmt pos="43:25">
          <continue pos="43:25"/>
        </thenstmt>
        <elsestmt pos="43:39">
          <break pos="43:39"/>
        </elsestmt>
      </ifstmt>
    </forstmt>
    <whilestmt pos="44:3">
      <expr pos="44:9" pos1="44:15">
        <dsgn pos="44:9">
          <node text="i" pos="44:10"/>
        </dsgn>
        <op text="&#60;" pos="44:12"/>
        <number text="10" pos="44:15"/>
      </expr>
      <assignstmt pos="44:19">
        <dsgn pos="44:19">
          <node text="i" pos="44:20"/>
        </dsgn>
        <expr pos="44:24" pos1="44:29">
          <dsgn pos="44:24">
            <node text="i" pos="44:25"/>
          </dsgn>
          <op text="+" pos="44:27"/>
          <number text="1" pos="44:29"/>
        </expr>
      </assignstmt>
    </whilestmt>
    <repeatstmt pos="45:3">
      <assignstmt pos="45:10">
        <dsgn pos="45:10">
          <node text="i" pos="45:11"/>
        </dsgn>
        <expr pos="45:15" pos1="45:20">
          <dsgn pos="45:15">
            <node text="i" pos="45:16"/>
          </dsgn>
          <op text="-" pos="45:18"/>
          <number text="1" pos="45:20"/>
        </expr>
      </assignstmt>
      <expr pos="45:27" pos1="45:32">
        <dsgn pos="45:27">
          <node text="i" pos="45:28"/>
        </dsgn>
        <op text="=" pos="45:30"/>
        <number text="0" pos="45:32"/>
      </expr>
    </repeatstmt>
    <trystmt pos="46:3">
      <assignstmt pos="47:5">
        <dsgn pos="47:5">
          <node text="a" pos="47:6"/>
          <node text="[" pos="47:7"/>
          <expr pos="47:7" pos1="47:8">
            <number text="0" pos="47:8"/>
          </expr>
        </dsgn>
        <expr pos="47:13" pos1="47:20">
          <dsgn pos="47:13">
            <node text="m" pos="47:14"/>
            <node text="[" pos="47:15"/>
            <expr pos="47:15" pos1="47:16">
              <number text="1" pos="47:16"/>
            </expr>
            <expr pos="47:18" pos1="47:19">
              <number text="2" pos="47:19"/>
            </expr>
          </dsgn>
        </expr>
      </assignstmt>
      <exceptstmt pos="49:5">
        <exit pos="49:5"/>
      </exceptstmt>
    </trystmt>
    <trystmt pos="51:3">
      <assignstmt pos="52:5">
        <dsgn pos="52:5">
          <node text="v" pos="52:6"/>
        </dsgn>
        <expr pos="52:10" pos1="52:33">
          <dsgn pos="52:10">
            <node text="Sender" pos="52:16"/>
            <node text="Items" pos="52:22"/>
            <node text="[" pos="52:23"/>
            <expr pos="52:23" pos1="52:24">
              <number text="0" pos="52:24"/>
            </expr>
            <node text="Caption" pos="52:33"/>
          </dsgn>
        </expr>
      </assignstmt>
      <finallystmt pos="54:5">
        <assignstmt pos="54:5">
          <dsgn pos="54:5">
            <node text="v" pos="54:6"/>
          </dsgn>
          <expr pos="54:10" pos1="54:25">
            <dsgn pos="54:16">
              <node text="Get" pos="54:16"/>
              <expr pos="54:16" pos1="54:16">
                <string text="'Total'" pos="54:16"/>
              </expr>
            </dsgn>
            <op text="+" pos="54:19"/>
            <dsgn pos="54:20">
              <addr text="@" pos="54:21"/>
              <node text="Show" pos="54:25"/>
            </dsgn>
          </expr>
        </assignstmt>
      </finallystmt>
    </trystmt>
    <with pos="56:3">
      <dsgn pos="56:8">
        <node text="Form" pos="56:12"/>
      </dsgn>
      <dsgn pos="56:14">
        <node text="Button" pos="56:20"/>
      </dsgn>
      <assignstmt pos="56:24">
        <dsgn pos="56:24">
          <node text="Caption" pos="56:31"/>
        </dsgn>
        <expr pos="56:35" pos1="56:38">
          <string text="'x'" pos="56:38"/>
        </expr>
      </assignstmt>
    </with>
    <assignstmt pos="57:3">
      <dsgn pos="57:3">
        <node text="v" pos="57:4"/>
      </dsgn>
      <expr pos="57:8" pos1="57:37">
        <op text="(" pos="57:9"/>
        <expr pos="57:9" pos1="57:22">
          <dsgn pos="57:9">
            <node text="Form" pos="57:13"/>
          </dsgn>
          <op text="is" pos="57:16"/>
          <dsgn pos="57:17">
            <node text="TForm" pos="57:22"/>
          </dsgn>
        </expr>
        <op text=")" pos="57:23"/>
        <op text="=" pos="57:25"/>
        <op text="(" pos="57:27"/>
        <expr pos="57:27" pos1="57:36">
          <number text="1.5e3" pos="57:32"/>
          <op text="&#62;" pos="57:34"/>
          <dsgn pos="57:35">
            <node text="i" pos="57:36"/>
          </dsgn>
        </expr>
        <op text=")" pos="57:37"/>
      </expr>
    </assignstmt>
    <assignstmt pos="58:3">
      <dsgn pos="58:3">
        <node text="v" pos="58:4"/>
      </dsgn>
      <expr pos="58:8" pos1="58:19">
        <number text="2" pos="58:9"/>
        <op text="*" pos="58:11"/>
        <op text="unminus" pos="58:13"/>
        <number text="3" pos="58:14"/>
        <op text="&#62;" pos="58:16"/>
        <op text="unminus" pos="58:18"/>
        <dsgn pos="58:18">
          <node text="i" pos="58:19"/>
        </dsgn>
      </expr>
    </assignstmt>
  </compoundstmt>
  <types/>
</program>
