<?xml version="1.0"?>
<program>
  <uses unit="helpers.cpp">
    <program>
      <const pos="1:9">
        <ident text="Helper" pos="1:15"/>
        <expr pos="1:16" pos1="1:17">
          <number text="1" pos="1:17"/>
        </expr>
      </const>
      <compoundstmt pos="2:1"/>
      <types>
        <int type="integer"/>
        <long type="integer"/>
        <void type="integer"/>
        <bool type="boolean"/>
        <float type="extended"/>
      </types>
    </program>
  </uses>
  <const pos="2:9">
    <ident text="Max" pos="2:12"/>
    <expr pos="2:13" pos1="2:15">
      <number text="10" pos="2:15"/>
    </expr>
  </const>
  <var pos="3:1">
    <type text="int" pos="3:4"/>
    <ident text="i" pos="3:6"/>
    <ident text="j" pos="3:9"/>
    <init pos="3:10">
      <expr pos="3:12" pos1="3:13">
        <number text="2" pos="3:13"/>
      </expr>
    </init>
  </var>
  <var pos="4:1">
    <type text="float" pos="4:6"/>
    <ident text="a" pos="4:8"/>
    <array pos="4:8">
      <dim pos="4:9">
        <expr pos="4:9" pos1="4:10">
          <number text="3" pos="4:10"/>
        </expr>
      </dim>
      <dim pos="4:12">
        <expr pos="4:12" pos1="4:13">
          <number text="4" pos="4:13"/>
        </expr>
      </dim>
    </array>
  </var>
  <var pos="5:1">
    <type text="string" pos="5:7"/>
    <ident text="s" pos="5:9"/>
    <init pos="5:10">
      <expr pos="5:12" pos1="5:23">
        <string text="'tabthere'" pos="5:23"/>
      </expr>
    </init>
  </var>
  <function pos="7:1">
    <type text="void" pos="7:5"/>
    <name text="Show" pos="7:10"/>
    <parameters pos="7:10">
      <var pos="7:11">
        <type text="string" pos="7:17"/>
        <ident text="Text" pos="7:22"/>
      </var>
      <var pos="7:24">
        <type text="int" pos="7:27"/>
        <varparam text="&#38;" pos="7:29"/>
        <ident text="Count" pos="7:34"/>
      </var>
      <var pos="7:36">
        <type text="int" pos="7:39"/>
        <ident text="Extra" pos="7:45"/>
        <init pos="7:46">
          <expr pos="7:48" pos1="7:49">
            <number text="1" pos="7:49"/>
          </expr>
        </init>
      </var>
    </parameters>
    <compoundstmt pos="8:1">
      <assignstmt pos="9:3">
        <dsgn pos="9:3">
          <node text="Count" pos="9:8"/>
        </dsgn>
        <modificator text="+" pos="9:10"/>
        <expr pos="9:12" pos1="9:17">
          <dsgn pos="9:12">
            <node text="Extra" pos="9:17"/>
          </dsgn>
        </expr>
      </assignstmt>
    </compoundstmt>
  </function>
  <function pos="12:1">
    <type text="int" pos="12:4"/>
    <name text="Twice" pos="12:10"/>
    <parameters pos="12:10">
      <var pos="12:11">
        <type text="int" pos="12:14"/>
        <ident text="N" pos="12:16"/>
      </var>
    </parameters>
    <compoundstmt pos="13:1">
      <return pos="14:3">
        <expr pos="14:10" pos1="14:15">
          <dsgn pos="14:10">
            <node text="N" pos="14:11"/>
          </dsgn>
          <op text="*" pos="14:13"/>
          <number text="2" pos="14:15"/>
        </expr>
      </return>
    </compoundstmt>
  </function>
  <compoundstmt pos="17:1">
    <assignstmt pos="18:3">
      <dsgn pos="18:3">
        <node text="i" pos="18:4"/>
      </dsgn>
      <expr pos="18:7" pos1="18:42">
        <op text="unminus" pos="18:8"/>
        <number text="1" pos="18:9"/>
        <op text="+" pos="18:11"/>
        <number text="2" pos="18:13"/>
        <op text="*" pos="18:15"/>
        <number text="3" pos="18:17"/>
        <op text="div" pos="18:21"/>
        <number text="4" pos="18:23"/>
        <op text="mod" pos="18:25"/>
        <number text="5" pos="18:27"/>
        <op text="-" pos="18:29"/>
        <op text="(" pos="18:31"/>
        <expr pos="18:31" pos1="18:37">
          <number text="6" pos="18:32"/>
          <op text="or" pos="18:35"/>
          <number text="7" pos="18:37"/>
        </expr>
        <op text=")" pos="18:38"/>
        <op text="xor" pos="18:40"/>
        <number text="8" pos="18:42"/>
      </expr>
    </assignstmt>
    <assignstmt pos="19:3">
      <dsgn pos="19:3">
        <node text="j" pos="19:4"/>
      </dsgn>
      <expr pos="19:7" pos1="19:30">
        <number text="1" pos="19:8"/>
        <op text="shl" pos="19:11"/>
        <number text="2" pos="19:13"/>
        <op text="shr" pos="19:16"/>
        <number text="1" pos="19:18"/>
        <op text="and" pos="19:21"/>
        <number text="$FF" pos="19:26"/>
        <op text="/" pos="19:28"/>
        <number text="2" pos="19:30"/>
      </expr>
    </assignstmt>
    <ifstmt pos="20:3">
      <expr pos="20:7" pos1="20:40">
        <op text="(" pos="20:8"/>
        <expr pos="20:8" pos1="20:14">
          <dsgn pos="20:8">
            <node text="i" pos="20:9"/>
          </dsgn>
          <op text="&#62;=" pos="20:12"/>
          <number text="1" pos="20:14"/>
        </expr>
        <op text=")" pos="20:15"/>
        <op text="and" pos="20:18"/>
        <op text="(" pos="20:20"/>
        <expr pos="20:20" pos1="20:26">
          <dsgn pos="20:20">
            <node text="j" pos="20:21"/>
          </dsgn>
          <op text="&#60;=" pos="20:24"/>
          <number text="2" pos="20:26"/>
        </expr>
        <op text=")" pos="20:27"/>
        <op text="or" pos="20:30"/>
        <op text="not" pos="20:32"/>
        <op text="(" pos="20:33"/>
        <expr pos="20:33" pos1="20:39">
          <dsgn pos="20:33">
            <node text="i" pos="20:34"/>
          </dsgn>
          <op text="&#60;&#62;" pos="20:37"/>
          <dsgn pos="20:38">
            <node text="j" pos="20:39"/>
          </dsgn>
        </expr>
        <op text=")" pos="20:40"/>
      </expr>
      <thenstmt pos="20:42">
        <callstmt pos="20:42">
          <dsgn pos="20:42">
            <node text="Show" pos="20:46"/>
            <expr pos="20:47" pos1="20:52">
              <string text="'a&#10;'" pos="20:52"/>
            </expr>
            <expr pos="20:54" pos1="20:55">
              <dsgn pos="20:54">
                <node text="i" pos="20:55"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="20:63">
        <compoundstmt pos="20:63">
          <assignstmt pos="20:65">
            <dsgn pos="20:65">
              <node text="i" pos="20:66"/>
            </dsgn>
            <expr pos="20:69" pos1="20:77">
              <dsgn pos="20:69">
                <node text="Twice" pos="20:74"/>
                <expr pos="20:75" pos1="20:76">
                  <dsgn pos="20:75">
                    <node text="i" pos="20:76"/>
                  </dsgn>
                </expr>
              </dsgn>
            </expr>
          </assignstmt>
          <assignstmt pos="20:79">
            <dsgn pos="20:79">
              <node text="s" pos="20:80"/>
            </dsgn>
            <expr pos="20:83" pos1="20:92">
              <set pos="20:84">
                <expr pos="20:84" pos1="20:85">
                  <number text="1" pos="20:85"/>
                </expr>
                <expr pos="20:87" pos1="20:88">
                  <number text="3" pos="20:88"/>
                </expr>
                <range text="." pos="20:90"/>
                <expr pos="20:90" pos1="20:91">
                  <number text="5" pos="20:91"/>
                </expr>
              </set>
            </expr>
          </assignstmt>
        </compoundstmt>
      </elsestmt>
    </ifstmt>
    <casestmt pos="21:3">
      <expr pos="21:11" pos1="21:12">
        <dsgn pos="21:11">
          <node text="i" pos="21:12"/>
        </dsgn>
      </expr>
      <caseselector pos="22:5">
        <set pos="22:10">
          <expr pos="22:10" pos1="22:11">
            <number text="1" pos="22:11"/>
          </expr>
          <expr pos="22:13" pos1="22:14">
            <number text="2" pos="22:14"/>
          </expr>
        </set>
        <assignstmt pos="22:16">
          <dsgn pos="22:16">
            <node text="j" pos="22:17"/>
          </dsgn>
          <expr pos="22:20" pos1="22:21">
            <number text="0" pos="22:21"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="23:5">
        <set pos="23:10">
          <expr pos="23:10" pos1="23:11">
            <number text="3" pos="23:11"/>
          </expr>
          <range text="." pos="23:13"/>
          <expr pos="23:13" pos1="23:14">
            <number text="5" pos="23:14"/>
          </expr>
        </set>
        <compoundstmt pos="23:16">
          <assignstmt pos="23:18">
            <dsgn pos="23:18">
              <node text="j" pos="23:19"/>
            </dsgn>
            <expr pos="23:22" pos1="23:23">
              <number text="1" pos="23:23"/>
            </expr>
          </assignstmt>
        </compoundstmt>
      </caseselector>
      <assignstmt pos="24:14">
        <dsgn pos="24:14">
          <node text="j" pos="24:15"/>
        </dsgn>
        <expr pos="24:18" pos1="24:19">
          <number text="2" pos="24:19"/>
        </expr>
      </assignstmt>
    </casestmt>
    <cppforstmt pos="26:3">
      <compoundstmt pos="26:8">
        <assignstmt pos="26:8">
          <dsgn pos="26:8">
            <node text="i" pos="26:9"/>
          </dsgn>
          <expr pos="26:12" pos1="26:13">
            <number text="0" pos="26:13"/>
          </expr>
        </assignstmt>
        <assignstmt pos="26:15">
          <dsgn pos="26:15">
            <node text="j" pos="26:16"/>
          </dsgn>
          <expr pos="26:19" pos1="26:20">
            <number text="1" pos="26:20"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="26:22" pos1="26:29">
        <dsgn pos="26:22">
          <node text="i" pos="26:23"/>
        </dsgn>
        <op text="&#60;" pos="26:25"/>
        <dsgn pos="26:26">
          <node text="Max" pos="26:29"/>
        </dsgn>
      </expr>
      <compoundstmt pos="26:31">
        <callstmt pos="26:31">
          <dsgn pos="26:31">
            <node text="i" pos="26:32"/>
          </dsgn>
          <modificator text="+" pos="26:34"/>
        </callstmt>
      </compoundstmt>
      <callstmt pos="26:36">
        <dsgn pos="26:36">
          <node text="j" pos="26:37"/>
        </dsgn>
        <modificator text="-" pos="26:39"/>
      </callstmt>
    </cppforstmt>
    <whilestmt pos="27:3">
      <expr pos="27:10" pos1="27:16">
        <dsgn pos="27:10">
          <node text="i" pos="27:11"/>
        </dsgn>
        <op text="&#60;" pos="27:13"/>
        <number text="10" pos="27:16"/>
      </expr>
      <assignstmt pos="27:18">
        <dsgn pos="27:18">
          <node text="i" pos="27:19"/>
        </dsgn>
        <modificator text="*" pos="27:21"/>
        <expr pos="27:23" pos1="27:24">
          <number text="2" pos="27:24"/>
        </expr>
      </assignstmt>
    </whilestmt>
    <repeatstmt pos="28:3">
      <compoundstmt pos="28:6">
        <assignstmt pos="28:8">
          <dsgn pos="28:8">
            <node text="i" pos="28:9"/>
          </dsgn>
          <modificator text="-" pos="28:11"/>
          <expr pos="28:13" pos1="28:14">
            <number text="1" pos="28:14"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <expr pos="28:25" pos1="28:30">
        <dsgn pos="28:25">
          <node text="i" pos="28:26"/>
        </dsgn>
        <op text="&#62;" pos="28:28"/>
        <number text="0" pos="28:30"/>
      </expr>
      <inverse text="" pos="28:30"/>
    </repeatstmt>
    <trystmt pos="29:3">
      <compoundstmt pos="29:7">
        <assignstmt pos="29:9">
          <dsgn pos="29:9">
            <node text="a" pos="29:10"/>
            <node text="[" pos="29:11"/>
            <expr pos="29:11" pos1="29:12">
              <number text="0" pos="29:12"/>
            </expr>
            <expr pos="29:14" pos1="29:15">
              <number text="1" pos="29:15"/>
            </expr>
          </dsgn>
          <expr pos="29:19" pos1="29:20">
            <number text="1" pos="29:20"/>
          </expr>
        </assignstmt>
      </compoundstmt>
      <exceptstmt pos="29:31">
        <compoundstmt pos="29:31">
          <return pos="29:33"/>
        </compoundstmt>
      </exceptstmt>
    </trystmt>
    <trystmt pos="30:3">
      <compoundstmt pos="30:7">
        <assignstmt pos="30:9">
          <dsgn pos="30:9">
            <node text="s" pos="30:10"/>
          </dsgn>
          <expr pos="30:13" pos1="30:36">
            <dsgn pos="30:13">
              <node text="Sender" pos="30:19"/>
              <node text="Items" pos="30:25"/>
              <node text="[" pos="30:26"/>
              <expr pos="30:26" pos1="30:27">
                <number text="0" pos="30:27"/>
              </expr>
              <node text="Caption" pos="30:36"/>
            </dsgn>
          </expr>
        </assignstmt>
      </compoundstmt>
      <finallystmt pos="30:48">
        <compoundstmt pos="30:48">
          <assignstmt pos="30:50">
            <dsgn pos="30:50">
              <node text="s" pos="30:51"/>
            </dsgn>
            <expr pos="30:54" pos1="30:69">
              <dsgn pos="30:60">
                <node text="Get" pos="30:60"/>
                <expr pos="30:60" pos1="30:60">
                  <string text="'Total'" pos="30:60"/>
                </expr>
              </dsgn>
              <op text="+" pos="30:63"/>
              <dsgn pos="30:64">
                <addr text="&#38;" pos="30:65"/>
                <node text="Show" pos="30:69"/>
              </dsgn>
            </expr>
          </assignstmt>
        </compoundstmt>
      </finallystmt>
    </trystmt>
    <delete pos="31:3">
      <dsgn pos="31:10">
        <node text="Obj" pos="31:13"/>
      </dsgn>
    </delete>
    <assignstmt pos="32:3">
      <dsgn pos="32:3">
        <node text="Obj" pos="32:6"/>
      </dsgn>
      <expr pos="32:9" pos1="32:22">
        <new pos="32:9">
          <dsgn pos="32:13">
            <node text="TObject" pos="32:20"/>
          </dsgn>
        </new>
      </expr>
    </assignstmt>
    <empty pos="33:3"/>
    <assignstmt pos="34:3">
      <dsgn pos="34:3">
        <node text="s" pos="34:4"/>
      </dsgn>
      <expr pos="34:7" pos1="34:39">
        <op text="(" pos="34:8"/>
        <expr pos="34:8" pos1="34:21">
          <dsgn pos="34:8">
            <node text="Form" pos="34:12"/>
          </dsgn>
          <op text="is" pos="34:15"/>
          <dsgn pos="34:16">
            <node text="TForm" pos="34:21"/>
          </dsgn>
        </expr>
        <op text=")" pos="34:22"/>
        <op text="=" pos="34:25"/>
        <op text="(" pos="34:27"/>
        <expr pos="34:27" pos1="34:38">
          <dsgn pos="34:27">
            <node text="i" pos="34:28"/>
          </dsgn>
          <op text="in" pos="34:31"/>
          <set pos="34:33">
            <expr pos="34:33" pos1="34:34">
              <number text="1" pos="34:34"/>
            </expr>
            <expr pos="34:36" pos1="34:37">
              <number text="2" pos="34:37"/>
            </expr>
          </set>
        </expr>
        <op text=")" pos="34:39"/>
      </expr>
    </assignstmt>
    <assignstmt pos="35:3">
      <dsgn pos="35:3">
        <node text="s" pos="35:4"/>
      </dsgn>
      <expr pos="35:7" pos1="35:18">
        <number text="2" pos="35:8"/>
        <op text="*" pos="35:10"/>
        <op text="unminus" pos="35:12"/>
        <number text="3" pos="35:13"/>
        <op text="&#62;" pos="35:15"/>
        <op text="unminus" pos="35:17"/>
        <dsgn pos="35:17">
          <node text="i" pos="35:18"/>
        </dsgn>
      </expr>
    </assignstmt>
    <ifstmt pos="36:3">
      <expr pos="36:7" pos1="36:8">
        <dsgn pos="36:7">
          <node text="i" pos="36:8"/>
        </dsgn>
      </expr>
      <thenstmt pos="36:10">
        <break pos="36:10"/>
      </thenstmt>
      <elsestmt pos="36:22">
        <continue pos="36:22"/>
      </elsestmt>
    </ifstmt>
    <return pos="37:3">
      <expr pos="37:10" pos1="37:15">
        <dsgn pos="37:10">
          <node text="i" pos="37:11"/>
        </dsgn>
        <op text="/" pos="37:13"/>
        <number text="2" pos="37:15"/>
      </expr>
    </return>
  </compoundstmt>
  <types>
    <int type="integer"/>
    <long type="integer"/>
    <void type="integer"/>
    <bool type="boolean"/>
    <float type="extended"/>
  </types>
</program>
